/*
 * Computes what each control shows from the model's `Shown` alone and keeps no state of its own.
 * The table `CONTROLS` fixes which controls exist and in what order; the full `describe` returns
 * its states in that same order, so an index into one fits the other. The tab and focus functions
 * build on `describe`, so a control it reports as hidden or disabled cannot be a stop. A new
 * control needs a row in the table and an answer in `describe`: a row without one makes the whole
 * description throw.
 */
#include "window_description.h"

#include "colours.h"
#include "flow_texts.h"
#include "text_helpers.h"
#include "upgrade_steps.h"
#include "window_model.h"

#include <algorithm>
#include <stdexcept>

namespace zemro::model {

namespace {

using enum Control;
using update::State;

// Top to bottom. Tab walks the buttons and the toggle as they stand: the file button at the
// left of the button row, then Close and the primary button at its right, the toggle below them,
// and with Details open the log, Copy and Save.
constexpr ControlInfo CONTROLS[] = {
    {heading, "heading", Kind::text, Role::static_text, FontRole::heading, 0},
    {device_label, "device_label", Kind::text, Role::static_text, FontRole::label, 0},
    {device, "v_device", Kind::text, Role::static_text, FontRole::value, 0},
    {server_label, "server_label", Kind::text, Role::static_text, FontRole::label, 0},
    {server, "v_server", Kind::text, Role::static_text, FontRole::value, 0},
    {status, "status", Kind::text, Role::static_text, FontRole::status, 0},
    {file, "btn_file", Kind::button, Role::push_button, FontRole::button, 1},
    {close, "btn2", Kind::button, Role::push_button, FontRole::button, 2},
    {primary, "btn", Kind::button, Role::push_button, FontRole::button, 3},
    {steps_heading, "steps_heading", Kind::text, Role::static_text, FontRole::steps_heading, 0},
    {step_1, "step_1", Kind::text, Role::static_text, FontRole::step, 0},
    {step_2, "step_2", Kind::text, Role::static_text, FontRole::step, 0},
    {step_3, "step_3", Kind::text, Role::static_text, FontRole::step, 0},
    {step_4, "step_4", Kind::text, Role::static_text, FontRole::step, 0},
    {step_5, "step_5", Kind::text, Role::static_text, FontRole::step, 0},
    {step_6, "step_6", Kind::text, Role::static_text, FontRole::step, 0},
    {watch_text, "wtext", Kind::text, Role::static_text, FontRole::label, 0},
    {bar, "bar", Kind::progress, Role::progress_bar, FontRole::label, 0},
    {toggle, "toggle", Kind::toggle, Role::push_button, FontRole::label, 4},
    {log, "text", Kind::log, Role::text_view, FontRole::mono, 5},
    {copy, "copy", Kind::button, Role::push_button, FontRole::button, 6},
    {save, "save", Kind::button, Role::push_button, FontRole::button, 7},
};

bool placed(const Shown& shown, Piece piece) {
    return std::find(shown.placed.begin(), shown.placed.end(), piece) != shown.placed.end();
}

// A text control: its text is what a screen reader reads.
ControlState text_of(std::string text, ColourRole fg, ColourRole bg, bool visible = true) {
    ControlState state;
    state.text = std::move(text);
    state.visible = visible;
    state.fg = fg;
    state.bg = bg;
    // Copied from `state.text`, because `text` has been moved from by now.
    state.accessible_name = state.text;
    return state;
}

}  // namespace

const char* colour_of(ColourRole role) {
    switch (role) {
        case ColourRole::muted: return MUTED;
        case ColourRole::line: return LINE;
        case ColourRole::bg: return BG;
        case ColourRole::card: return CARD;
        case ColourRole::ink: break;
    }
    // Reached by `ink` and by a value outside the enumeration, so the caller gets a usable colour
    // in either case.
    return INK;
}

std::span<const ControlInfo> controls() { return CONTROLS; }

// The reference points into the constant table and stays valid for the whole run. An id without a
// row throws instead of getting a made-up entry.
const ControlInfo& info_of(Control id) {
    for (const ControlInfo& info : CONTROLS)
        if (info.id == id) return info;
    throw std::invalid_argument("No such control of the window.");
}

const char* dot_colour(State state) {
    switch (state) {
        case State::busy: return "#d79a2b";  // amber: under way, or waiting for the person
        case State::ok: return "#2e9451";    // green
        case State::bad: return "#c0392b";   // red
        case State::idle: break;
    }
    return "#b6bcc6";  // grey
}

// Shares the status dot's colours: green once the unit is found, the amber of `busy` while
// waiting.
const char* watch_colour(bool found) { return dot_colour(found ? State::ok : State::busy); }

// The step texts are answered before the switch because they share one rule; each other control
// has its own case. An id that matches neither ends in the throw at the bottom.
ControlState describe(const Shown& shown, Control id) {
    const bool steps = placed(shown, Piece::steps);
    const auto row_value = [](const char* label, const std::string& value) {
        ControlState state = text_of(value, ColourRole::ink, ColourRole::card);
        // Replaces the name set by `text_of`: "1.1.16" alone would not tell a listener which
        // version it is, "On your unit: 1.1.16" does.
        state.accessible_name = std::string(label) + ": " + value;
        return state;
    };
    const auto button = [](std::string text, bool enabled, bool visible = true) {
        ControlState state;
        state.text = std::move(text);
        state.enabled = enabled;
        state.visible = visible;
        state.accessible_name = state.text;
        state.bg = ColourRole::bg;
        return state;
    };
    // Counts on `step_1` to `step_6` being consecutive enumerators: `step_3` gives 2, which shows
    // `UPGRADE_STEPS[2]` under the number 3.
    const int step = static_cast<int>(id) - static_cast<int>(step_1);
    // Ids before `step_1` give a negative number and ids after `step_6` give 6 or more, so both go
    // on to the switch. The size check guards the index; with fewer than six texts, a leftover
    // step control would find no case below and throw.
    if (step >= 0 && step < 6 && static_cast<std::size_t>(step) < update::UPGRADE_STEPS.size())
        return text_of(printf_text("%d.  %s", step + 1, update::UPGRADE_STEPS[step].c_str()),
                       ColourRole::ink, ColourRole::card, steps);
    switch (id) {
        case heading: return text_of(TITLE, ColourRole::ink, ColourRole::bg);
        case device_label: return text_of("On your unit", ColourRole::muted, ColourRole::card);
        case device: return row_value("On your unit", shown.device);
        case server_label: return text_of("Latest release", ColourRole::muted, ColourRole::card);
        case server: return row_value("Latest release", shown.server);
        case status: return text_of(shown.status, ColourRole::ink, ColourRole::card);
        // A job holds the two buttons that would start another; Close ends the program at any time.
        case file: return button(update::INSTALL_A_FILE, !shown.job_running);
        case close: return button("Close", true);
        case primary: return button(shown.primary_label, !shown.job_running);
        case steps_heading:
            return text_of("Put the ZEMRO into upgrade mode", ColourRole::ink, ColourRole::card,
                           steps);
        case watch_text:
            return text_of(
                shown.watch_found ? "Unit found in upgrade mode." : "Waiting for the unit...",
                shown.watch_found ? ColourRole::ink : ColourRole::muted, ColourRole::card, steps);
        // The position is not part of this state: when only `bar_value` moves, the description
        // stays equal and a comparison of states reports nothing for the bar.
        case bar: {
            ControlState state;
            state.visible = placed(shown, Piece::bar);
            state.bg = ColourRole::bg;
            state.accessible_name = "Write progress";
            return state;
        }
        case toggle: {
            // Looks like a text; is a button for the keyboard and for screen readers.
            ControlState state = text_of(shown.expanded ? "\u25BE  Details" : "\u25B8  Details",
                                         ColourRole::muted, ColourRole::bg);
            // Says what a press will do, where the visible text has only an arrow for it: with
            // Details open the name is "Hide details".
            state.accessible_name = shown.expanded ? "Hide details" : "Show details";
            return state;
        }
        // The log's contents are not described here, so new lines alone do not make this state
        // differ.
        case log: {
            ControlState state;
            state.visible = shown.expanded;
            state.accessible_name = "Details log";
            return state;
        }
        case copy: return button("Copy", true, shown.expanded);
        case save: return button("Save...", true, shown.expanded);
        default: break;
    }
    throw std::invalid_argument("No such control of the window.");
}

std::vector<ControlState> describe(const Shown& shown) {
    std::vector<ControlState> states;
    states.reserve(std::size(CONTROLS));
    for (const ControlInfo& info : CONTROLS) states.push_back(describe(shown, info.id));
    return states;
}

// Asks `describe` about each stop, so the walk follows the model: while a job runs, the file and
// primary buttons drop out, and with Details closed so do the log, Copy and Save.
std::vector<Control> tab_walk(const Shown& shown) {
    std::vector<const ControlInfo*> stops;
    for (const ControlInfo& info : CONTROLS)
        if (info.tab_order > 0) stops.push_back(&info);
    // The order comes from `tab_order`, not from the table's rows. `std::sort` may swap equal
    // elements, so the numbers must stay distinct.
    std::sort(stops.begin(), stops.end(), [](const ControlInfo* a, const ControlInfo* b) {
        return a->tab_order < b->tab_order;
    });
    std::vector<Control> walk;
    for (const ControlInfo* info : stops) {
        const ControlState state = describe(shown, info->id);
        if (state.visible && state.enabled) walk.push_back(info->id);
    }
    return walk;
}

Control next_in_tab_order(const Shown& shown, Control from, bool back) {
    const std::vector<Control> walk = tab_walk(shown);  // Close is always in it
    const auto at = std::find(walk.begin(), walk.end(), from);
    // `from` may have just been hidden or disabled, or may not be a stop at all; the walk is then
    // entered at its first stop, or at its last when going back.
    if (at == walk.end()) return back ? walk.back() : walk.front();
    const std::size_t i = static_cast<std::size_t>(at - walk.begin());
    // Wraps at both ends. Adding the size before taking 1 away keeps the unsigned index from
    // falling below zero: with 4 stops, back from 0 gives (0 + 4 - 1) % 4 = 3, and forward from 3
    // gives 4 % 4 = 0.
    return back ? walk[(i + walk.size() - 1) % walk.size()] : walk[(i + 1) % walk.size()];
}

// Yields where the focus can really be, which may differ from `shown.focus`. If that names the
// primary button while a job runs, the button is disabled and the toggle stands in. `shown.focus`
// itself is left alone, so the button is the answer again once it is enabled, provided the model
// has not moved the focus meanwhile.
Control focused(const Shown& shown) {
    const std::vector<Control> walk = tab_walk(shown);
    return std::find(walk.begin(), walk.end(), shown.focus) != walk.end() ? shown.focus : toggle;
}

// The keypad's Enter is a key value of its own and has to be listed beside the main one.
bool presses(Key key) { return key == Key::space || key == Key::enter || key == Key::keypad_enter; }

}  // namespace zemro::model
