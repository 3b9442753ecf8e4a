// Where everything goes, without a toolkit: the window is one vertical stack, sized to its
// content, that the person cannot resize. Distances are pixels at 96 dots per inch, which a front
// end scales to its screen; font sizes are points. The window must also fit the screen's work
// area: `fit_to_screen` decides how, from sizes the front end measured in its own toolkit.
#pragma once

#include "window_description.h"
#include "window_model.h"

#include <vector>

namespace zemro::model::layout {

// --- the stack, top to bottom ---

// The pieces of the stack. The steps panel and the progress bar stand between the buttons and the
// Details toggle once shown, in the order they were first shown; the Details log is last of all.
enum class Strip { title, version, buttons, steps, bar, toggle, spacer, log };
inline constexpr std::size_t STRIPS = static_cast<std::size_t>(Strip::log) + 1;  // log is last

// The pieces that `shown` stacks, top to bottom.
std::vector<Strip> stack(const Shown& shown);

inline constexpr int MARGIN = 18;     // at the sides of every piece of the stack
inline constexpr int TITLE_TOP = 16;  // above the heading
inline constexpr int CARD_TOP = 12;   // above the version card
// The version rows inside the card: at the sides, above and below; the gap between the label
// and the value column; the room above and below each label.
inline constexpr int ROWS_SIDE = 14, ROWS_TOP = 12, ROWS_BOTTOM = 4, ROWS_GAP = 18, LABEL_PAD = 2;
// The status row inside the card: above and below it; the dot's size, its margin above and the
// gap to the status line, which wraps at STATUS_WRAP.
inline constexpr int STATUS_TOP = 6, STATUS_BOTTOM = 12;
inline constexpr int DOT = 12, DOT_TOP = 3, DOT_GAP = 8;
inline constexpr int STATUS_WRAP = 430;
inline constexpr int BUTTONS_TOP = 14, BUTTON_GAP = 8;
inline constexpr int TOGGLE_TOP = 14;
inline constexpr int SPACER = 16;  // the empty strip under the toggle
// The steps panel: above it, inside it at the sides and above and below, above the first step
// and each later one, above the watch light, and the light's margin above its dot.
inline constexpr int STEPS_TOP = 10, STEPS_SIDE = 14, STEPS_INSIDE = 12;
inline constexpr int FIRST_STEP_GAP = 4, STEP_GAP = 1, WATCH_GAP = 10, WATCH_DOT_TOP = 2;
inline constexpr int BAR_TOP = 12, BAR_HEIGHT = 15;
inline constexpr int BAR_SCALE = 1000;  // the bar's full scale
// The Details log: above it, its text's inner margins, its size in characters, and the gap
// above Copy and Save...
inline constexpr int LOG_TOP = 6, LOG_PAD_SIDE = 8, LOG_PAD_TOP = 6, LOG_BUTTONS_GAP = 6;
inline constexpr int LOG_COLUMNS = 64;
inline constexpr int LOG_LINES = 12;
inline constexpr int BORDER = 1;  // of the cards and the log box

// --- the focus mark ---
// A frame FOCUS_WIDTH wide in FOCUS_COLOUR around the control that has the keyboard's focus (the
// log's: around its box), as clear on the window's background as on a card.
inline constexpr int FOCUS_WIDTH = 2, FOCUS_GAP = 1;
inline constexpr ColourRole FOCUS_COLOUR = ColourRole::ink;

// Where the frame stands: its outer edge `outset` pixels outside the control's edge.
struct FocusRing {
    int outset;
    int width;

    bool operator==(const FocusRing&) const = default;
};
// On a push button the frame lies along the inside of the button's own edge, where a button shows
// its state (and Copy and Save stand at the window's bottom edge, with no room below them).
// Around the Details toggle, a text that the frame must not cover, and around the log box it
// stands FOCUS_GAP outside them.
FocusRing focus_ring(Kind kind);

// --- fitting the screen ---
inline constexpr int LOG_MIN_LINES = 4;     // the log gives up height down to this
inline constexpr int STATUS_MIN_LINES = 2;  // then the status line, which then scrolls

// A font of the window. "Segoe UI" and friends are Windows fonts; elsewhere the toolkit takes
// the nearest family, and `strong` keeps a substitute of the Semibold face emphasised.
struct FontFace {
    const char* family;
    int points;
    bool strong;
    bool fixed_pitch;
};

// The family and size of a font role; `button` is the system's own dialog font, which a front end
// takes from its toolkit where it has one (the values here are its stand-in).
FontFace font_of(FontRole role);

// What the front end measured of the window as it would stand with everything at its natural
// size: the log at LOG_LINES and the status line unwrapped to more than its text needs.
struct FitInput {
    int work_height = 0;     // the screen's work area (without the taskbar)
    int frame_height = 0;    // the window's title bar and borders
    int content_height = 0;  // the client area's height at natural size
    bool log_shown = false;
    int log_line_height = 0;     // one line of the log's font
    int status_height = 0;       // the status line's height at natural size
    int status_line_height = 0;  // one line of the status font
};

// How the window stands in the work area.
struct Fit {
    int log_lines = LOG_LINES;
    int status_height = 0;  // the status line's height in the window
    bool status_scrolls = false;
    int height = 0;  // the client area's height that results

    bool operator==(const Fit&) const = default;
};

// Shrinks the log first, a line at a time down to LOG_MIN_LINES, then caps the status line (not
// below STATUS_MIN_LINES of it), which then scrolls. A window that still does not fit (a tiny
// screen) keeps those minimums.
Fit fit_to_screen(const FitInput& in);

// The vertical place of a window of `height` (frame included) that was at `top`, moved only as
// far as needed to stand inside the work area [work_top, work_bottom); the top stays visible.
int keep_inside(int top, int height, int work_top, int work_bottom);

}  // namespace zemro::model::layout
