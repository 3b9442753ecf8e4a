/*
 * Gives messages and states their fixed names and builds the two forms of the primary button. The
 * names are views of string literals, so they stay valid after the message is gone.
 */
#include "flow_message.h"

#include "flow_texts.h"

namespace zemro::update {

namespace {

// One name per kind; overloads, so a kind added to Message without a name does not build.
struct KindName {
    std::string_view operator()(const msg::Log&) const { return "log"; }
    std::string_view operator()(const msg::Status&) const { return "status"; }
    std::string_view operator()(const msg::Device&) const { return "device"; }
    std::string_view operator()(const msg::Server&) const { return "server"; }
    std::string_view operator()(const msg::Button&) const { return "button"; }
    std::string_view operator()(const msg::Progress&) const { return "progress"; }
    std::string_view operator()(const msg::Bar&) const { return "bar"; }
    std::string_view operator()(const msg::Steps&) const { return "steps"; }
    std::string_view operator()(const msg::Watch&) const { return "watch"; }
    std::string_view operator()(const msg::Found&) const { return "found"; }
    std::string_view operator()(const msg::Fail&) const { return "fail"; }
    std::string_view operator()(const msg::Done&) const { return "done"; }
};

}  // namespace

// std::visit picks the overload for the alternative held; a variant left valueless by an exception
// would throw std::bad_variant_access.
std::string_view kind_name(const Message& message) { return std::visit(KindName{}, message); }

std::string_view state_name(State state) {
    switch (state) {
        case State::busy: return "busy";
        case State::ok: return "ok";
        case State::bad: return "bad";
        // Leaves the switch for the shared return, which also gives "idle" for a value outside the
        // enumerators.
        case State::idle: break;
    }
    return "idle";
}

// The action and its label are set together, so the button's text matches what pressing it starts.
msg::Button check_again_button() { return {PrimaryAction::check, CHECK_AGAIN}; }

msg::Button update_firmware_button() { return {PrimaryAction::update, UPDATE_FIRMWARE}; }

}  // namespace zemro::update
