// What the update flow says while it runs: messages of a kind and a payload, handed to a sink.
// The window's sink queues them for its pump, which shows each on the UI thread in the order
// posted; a test's sink records them.
//
// Kinds and payloads:
//   "log"       text of one or more lines for the Details log
//   "status"    Status: the status line's text and its state ("idle", "busy", "ok", "bad")
//   "device"    text: the version the unit reported, "" for none
//   "server"    text: the published version, "" for none
//   "button"    text: the primary button's new label
//   "progress"  int from 0 to PROGRESS_FULL
//   "bar", "steps", "watch"  bool: show or hide the bar or the steps panel, start or stop the
//               watch light
//   "found"     no value: the flow's own wait found the bootloader; the watch light shows it
//   "fail"      text: the status line in red
//   "done"      no value: the job's last message (the job runner posts it)
#pragma once

#include "isp.h"

#include <functional>
#include <string>
#include <utility>
#include <variant>

namespace zemro::update {

using Status = std::pair<std::string, std::string>;  // text, state

using Payload = std::variant<std::monostate, std::string, bool, int, Status>;

struct Message {
    std::string kind;
    Payload payload;
};

// The sink. Called on the thread that runs the flow.
using Post = std::function<void(std::string kind, Payload payload)>;

// A log callback that posts each line it is given as a "log" message. Holds `post` by reference:
// use it only while `post` lives.
inline isp::LogFn log_to(const Post& post) {
    return [&post](const std::string& line) { post("log", line); };
}

}  // namespace zemro::update
