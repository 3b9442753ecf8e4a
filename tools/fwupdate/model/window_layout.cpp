/*
 * Turns the window's data and a front end's measurements into an order of pieces, fonts and sizes.
 * The functions keep no state and call no toolkit, so the same input gives the same layout
 * everywhere. The height from fit_to_screen, plus the frame, is what keep_inside needs to place
 * the window.
 */
#include "window_layout.h"

#include <algorithm>

namespace zemro::model::layout {

std::vector<Strip> stack(const Shown& shown) {
    std::vector<Strip> pieces = {Strip::title, Strip::version, Strip::buttons};
    for (Piece piece : shown.placed)
        pieces.push_back(piece == Piece::steps ? Strip::steps : Strip::bar);
    pieces.push_back(Strip::toggle);
    pieces.push_back(Strip::spacer);
    if (shown.expanded) pieces.push_back(Strip::log);
    return pieces;
}

FontFace font_of(FontRole role) {
    switch (role) {
        case FontRole::heading: return {"Segoe UI Semibold", 15, true, false};
        case FontRole::value: return {"Segoe UI Semibold", 11, true, false};
        case FontRole::steps_heading: return {"Segoe UI Semibold", 10, true, false};
        case FontRole::status: return {"Segoe UI", 10, false, false};
        case FontRole::mono: return {"Consolas", 9, false, true};
        case FontRole::label:
        case FontRole::step:
        case FontRole::button: break;
    }
    return {"Segoe UI", 9, false, false};
}

FocusRing focus_ring(Kind kind) {
    if (kind == Kind::button) return {0, FOCUS_WIDTH};
    return {FOCUS_GAP + FOCUS_WIDTH, FOCUS_WIDTH};
}

Fit fit_to_screen(const FitInput& in) {
    Fit fit;
    fit.status_height = in.status_height;
    fit.height = in.content_height;
    int excess = in.content_height + in.frame_height - in.work_height;
    if (excess <= 0) return fit;

    if (in.log_shown && in.log_line_height > 0) {
        // Rounded up, so a part line of excess costs a whole line: 50 pixels over at 16 a line
        // takes 4 lines, leaving 8. That gives back 64, excess falls to -14 and the status line
        // keeps its height.
        const int lines = (excess + in.log_line_height - 1) / in.log_line_height;
        fit.log_lines = std::max(LOG_MIN_LINES, LOG_LINES - lines);
        const int given = (LOG_LINES - fit.log_lines) * in.log_line_height;
        fit.height -= given;
        excess -= given;
    }
    if (excess > 0) {
        // A status line already shorter than the minimum is its own floor, so it is neither
        // stretched nor made to scroll.
        const int floor = std::min(in.status_height, STATUS_MIN_LINES * in.status_line_height);
        const int capped = std::max(floor, in.status_height - excess);
        if (capped < in.status_height) {
            fit.status_scrolls = true;
            fit.height -= in.status_height - capped;
            fit.status_height = capped;
        }
    }
    return fit;
}

int keep_inside(int top, int height, int work_top, int work_bottom) {
    // The work area's top is applied last, so it wins when the window is taller than the area.
    return std::max(work_top, std::min(top, work_bottom - height));
}

}  // namespace zemro::model::layout
