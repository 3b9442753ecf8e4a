// For the tools that draw the window's looks to pictures (one per front end): dialogs that answer
// the file button with a file chosen beforehand, and a status state by its name.
#pragma once

#include "dialogs.h"
#include "flow_message.h"

#include <string>

namespace zemro::model::testing {

// Answers the file button's dialogs: `path`, then OK to the question. Save is cancelled.
class ChosenFile : public Dialogs {
public:
    std::string path;
    std::optional<std::string> open_file(const std::string&,
                                         const std::vector<FileType>&) override {
        return path;
    }
    std::optional<std::string> save_file(const std::string&, const std::string&,
                                         const std::vector<FileType>&) override {
        return std::nullopt;
    }
    bool ask_ok_cancel(const std::string&, const std::string&) override { return true; }
};

// "busy", "ok", "bad"; anything else is "idle".
inline update::State state_named(const std::string& name) {
    using update::State;
    for (State state : {State::busy, State::ok, State::bad})
        if (update::state_name(state) == name) return state;
    return State::idle;
}

}  // namespace zemro::model::testing
