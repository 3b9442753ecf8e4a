// What the update flow says while it runs: UI messages, one type per kind, handed to a sink. The
// window's sink queues them for its pump, which shows each on the UI thread in the order posted;
// a test's sink records them. A message is a std::variant, so whoever applies one with std::visit
// is told by the compiler when a kind is left out.
#pragma once

#include "isp.h"

#include <functional>
#include <string>
#include <string_view>
#include <variant>

namespace zemro::update {

// The state of the status line, which gives the status dot its colour.
enum class State {
    idle,  // nothing under way
    busy,  // work under way, or something waits for the person
    ok,    // a good outcome
    bad,   // a failure
};

// What the primary button starts when it is pressed.
enum class PrimaryAction {
    check,   // the check job
    update,  // the update job: download, then write
};

namespace msg {

struct Log {  // text of one or more lines for the Details log
    std::string text;
};
struct Status {  // the status line and the colour of its dot
    std::string text;
    State state = State::idle;
};
struct Device {  // the version the unit reported, "" for none
    std::string version;
};
struct Server {  // the published version, "" for none
    std::string version;
};
struct Button {  // the primary button's label and what it starts
    PrimaryAction action = PrimaryAction::check;
    std::string label;
};
struct Progress {  // the bar's value, from 0 to PROGRESS_FULL; shows the bar
    int value = 0;
};
struct Bar {  // show or hide the progress bar
    bool on = false;
};
struct Steps {  // show or hide the steps panel
    bool on = false;
};
struct Watch {  // start or stop the watch light
    bool on = false;
};
struct Found {};  // the flow's own wait found the bootloader: the watch light shows it too
struct Fail {     // the status line in red; opens the Details log
    std::string text;
};
struct Done {};  // the job's last message (the job runner posts it)

}  // namespace msg

using Message =
    std::variant<msg::Log, msg::Status, msg::Device, msg::Server, msg::Button, msg::Progress,
                 msg::Bar, msg::Steps, msg::Watch, msg::Found, msg::Fail, msg::Done>;

// The kind's name, for logs and tests: "log", "status", ... "done".
std::string_view kind_name(const Message& message);

// "idle", "busy", "ok", "bad".
std::string_view state_name(State state);

// The primary button as "Check again", which starts the check.
msg::Button check_again_button();
// The primary button as "Update firmware", which starts the download and the write.
msg::Button update_firmware_button();

// The sink. Called on the thread that runs the flow.
using Post = std::function<void(Message)>;

// A log callback that posts each line it is given as a "log" message. Holds `post` by reference:
// use it only while `post` lives.
inline isp::LogFn log_to(const Post& post) {
    return [&post](const std::string& line) { post(msg::Log{line}); };
}

}  // namespace zemro::update
