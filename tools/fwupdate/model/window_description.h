// The window as one description: every control it has, in the order a person reads them, and for
// each what it shows now (text, enabled, visible, colours) and what a screen reader announces.
// Both front ends build their controls from this list and apply what `describe` gives; neither
// writes a text, a colour or an enable decision of its own.
#pragma once

#include "flow_message.h"

#include <span>
#include <string>
#include <vector>

namespace zemro::model {

struct Shown;

// The window's controls. The numbers are the Windows control identifiers, by which screen
// readers, tests and other programs find a control (GetDlgItem); they start above the dialog
// manager's own (IDOK, IDCANCEL), so that Enter and Esc never press a button of their own accord.
enum class Control : int {
    heading = 100,
    device_label,
    device,
    server_label,
    server,
    status,
    file,
    close,
    primary,
    toggle,
    steps_heading,
    step_1,  // the six steps follow one after the other
    step_2,
    step_3,
    step_4,
    step_5,
    step_6,
    watch_text = 140,
    bar,
    log,
    copy,
    save,
};

// What a control is, which decides the toolkit's widget for it.
enum class Kind { text, button, toggle, progress, log };

// What a screen reader calls the control.
enum class Role { static_text, push_button, progress_bar, text_view };

// The colours of the window, by what they are for.
enum class ColourRole {
    ink,    // main text
    muted,  // labels, the Details toggle, the waiting text
    line,   // 1-pixel border of the cards and the log box
    bg,     // window background
    card,   // background of the cards
};

// The fonts of the window, by what they are for; `window_layout.h` gives family and size.
enum class FontRole { heading, label, value, status, steps_heading, step, mono, button };

// "#rrggbb" of a colour role.
const char* colour_of(ColourRole role);

// What never changes about a control.
struct ControlInfo {
    Control id;
    const char* object_name;  // the widget's name in Qt, for findChild and the accessibility tree
    Kind kind;
    Role role;
    FontRole font;
    // Place in the keyboard's Tab order, in the window's visual order; 0: never focused.
    int tab_order;
};

// Every control, top to bottom as the window stacks them when all is shown.
std::span<const ControlInfo> controls();
const ControlInfo& info_of(Control id);

// What a control shows at a moment.
struct ControlState {
    std::string text;
    bool enabled = true;
    bool visible = true;
    ColourRole fg = ColourRole::ink;
    ColourRole bg = ColourRole::card;
    std::string accessible_name;  // what a screen reader says for it

    bool operator==(const ControlState&) const = default;
};

// The state of every control of `controls()`, in the same order.
std::vector<ControlState> describe(const Shown& shown);
// The one control's state (for tests and front ends that look one up).
ControlState describe(const Shown& shown, Control id);

// The window's title, which is also its heading and the log's first line.
inline constexpr char TITLE[] = "ZEMRO Firmware Update";

// The status dot's fill for a state: grey, amber, green, red.
const char* dot_colour(update::State state);
// The watch light's fill.
const char* watch_colour(bool found);

// The controls that Tab walks now (visible and enabled), in order.
std::vector<Control> tab_walk(const Shown& shown);
// The control that Tab (or Shift+Tab, `back`) moves to from `from`; from a control outside the
// walk, the first (or last) of it.
Control next_in_tab_order(const Shown& shown, Control from, bool back);

// The control that holds the keyboard's focus: where the person last put it (the primary button
// when the window opens), or, while that one is hidden or disabled (a job holds the buttons that
// would start another), the Details toggle, which is always there and where a stray Enter only
// opens or closes the log. Once the control can be used again, the focus goes back to it.
Control focused(const Shown& shown);

// The keys that mean something of the window's own; every other key goes the toolkit's way.
enum class Key { space, enter, keypad_enter, escape, other };
// Whether the key presses the focused button or toggle: Space, Enter and the keypad's Enter do.
// Esc presses nothing, and nothing closes the window but Close and its close box.
bool presses(Key key);

}  // namespace zemro::model
