// Where everything goes: the stack of the window's layout rule (window_layout.h), with its
// distances scaled to the window's screen and the texts measured in GDI. The window draws the
// cards' frames and the two dots itself.
#include "updater.h"

#include "window_layout.h"

#include <commctrl.h>

#include <algorithm>

namespace zemro::win32 {

namespace {

namespace L = model::layout;

RECT rect_at(int x, int y, int width, int height) { return {x, y, x + width, y + height}; }
int bottom(const RECT& r) { return static_cast<int>(r.bottom); }

// Moved without copying its old pixels: the layout repaints the whole window after it.
void place(HWND control, const RECT& r) {
    SetWindowPos(control, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
}

bool scroll_bar_shown(HWND control) {
    SCROLLBARINFO info{};
    info.cbSize = sizeof info;
    return GetScrollBarInfo(control, OBJID_VSCROLL, &info) &&
           !(info.rgstate[0] & STATE_SYSTEM_INVISIBLE);
}

// A push button as wide as its text asks, never narrower than the system's usual button.
Size button_size(HWND button, UINT dpi) {
    SIZE ideal{};
    SendMessageW(button, BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal));
    const HFONT font = reinterpret_cast<HFONT>(SendMessageW(button, WM_GETFONT, 0, 0));
    const Size words = text_size(font, wide_text_of(button));
    return Size{std::max({static_cast<int>(ideal.cx), words.cx + scaled(20, dpi), scaled(75, dpi)}),
                std::max(words.cy + scaled(9, dpi), scaled(23, dpi))};
}

void fill_frame(HDC dc, const RECT& r, COLORREF fill, COLORREF border, int width) {
    HBRUSH line = CreateSolidBrush(border);
    HBRUSH inside = CreateSolidBrush(fill);
    FillRect(dc, &r, line);
    const RECT inner{r.left + width, r.top + width, r.right - width, r.bottom - width};
    FillRect(dc, &inner, inside);
    DeleteObject(line);
    DeleteObject(inside);
}

// A filled circle without an outline, from (1, 1) to (11, 11) of its 12 × 12 area.
void dot(HDC dc, const RECT& area, COLORREF fill, UINT dpi) {
    HBRUSH brush = CreateSolidBrush(fill);
    const HGDIOBJ old_brush = SelectObject(dc, brush);
    const HGDIOBJ old_pen = SelectObject(dc, GetStockObject(NULL_PEN));
    const int one = scaled(1, dpi);
    // Without a pen GDI leaves out the right and bottom edge, hence one more there.
    Ellipse(dc, area.left + one, area.top + one, area.right - one + 1, area.bottom - one + 1);
    SelectObject(dc, old_pen);
    SelectObject(dc, old_brush);
    DeleteObject(brush);
}

}  // namespace

void Updater::_layout() {
    const auto s = [this](int pixels) { return scaled(pixels, dpi_); };
    const int border = std::max(1, s(L::BORDER));
    const model::Shown& now = shown();
    const auto placed = [&](model::Piece piece) {
        return std::find(now.placed.begin(), now.placed.end(), piece) != now.placed.end();
    };
    const auto size_of = [this](HWND control, model::FontRole role, int wrap = 0) {
        return text_size(font(role), wide_text_of(control), wrap);
    };
    using model::FontRole;

    // --- sizes ---
    const Size heading_size = size_of(heading, FontRole::heading);
    const Size key_size[2] = {size_of(device_label, FontRole::label),
                              size_of(server_label, FontRole::label)};
    const Size value_size[2] = {size_of(v_device, FontRole::value),
                                size_of(v_server, FontRole::value)};
    const int key_column = std::max(key_size[0].cx, key_size[1].cx);
    const int value_column = std::max(value_size[0].cx, value_size[1].cx);
    const int row_height = std::max(std::max(key_size[0].cy, key_size[1].cy) + s(2 * L::LABEL_PAD),
                                    std::max(value_size[0].cy, value_size[1].cy));
    // The status line is as wide as its longest line, up to where it wraps.
    const Size one_line = size_of(status, FontRole::status);
    const int status_line = char_size(font(FontRole::status)).cy;
    const int scroll_width = GetSystemMetricsForDpi(SM_CXVSCROLL, dpi_);
    const auto status_at = [&](int wrap) {
        const int width = std::min(one_line.cx + 1, wrap);
        return Size{width, size_of(status, FontRole::status, width).cy};
    };
    Size status_size = status_at(s(L::STATUS_WRAP));

    const Size file_size = button_size(btn_file, dpi_);
    const Size close_size = button_size(btn2, dpi_);
    const Size primary_size = button_size(btn, dpi_);
    const int button_height = std::max({file_size.cy, close_size.cy, primary_size.cy});
    const std::wstring toggle_words =
        control_text(model::describe(now, model::Control::toggle).text);
    const Size toggle_size = text_size(font(FontRole::label), toggle_words);

    const Size steps_heading_size = size_of(steps_heading, FontRole::steps_heading);
    int steps_width = steps_heading_size.cx;
    std::vector<Size> step_sizes;
    for (HWND step : step_labels) {
        step_sizes.push_back(size_of(step, FontRole::step));
        steps_width = std::max(steps_width, step_sizes.back().cx);
    }
    const Size wtext_size = size_of(wtext, FontRole::label);
    steps_width = std::max(steps_width, s(L::DOT) + s(L::DOT_GAP) + wtext_size.cx);

    const Size glyph = char_size(font(FontRole::mono));
    const int log_width = L::LOG_COLUMNS * glyph.cx + 2 * s(L::LOG_PAD_SIDE) + scroll_width;
    const Size copy_size = button_size(copy, dpi_);
    const Size save_size = button_size(save, dpi_);

    // The screen's work area and the window's frame.
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& work = monitor.rcWork;
    RECT frame{0, 0, 0, 0};
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE));
    const DWORD ex_style = static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE));
    AdjustWindowRectExForDpi(&frame, style, FALSE, ex_style, dpi_);

    // Stacks everything top to bottom with the log at `log_lines` and the status line at
    // `status_size`, placing the controls; gives the client area's width and height.
    const auto stack = [&](int log_lines, Size status_box) {
        int inner = std::max(
            {heading_size.cx,
             2 * border + s(L::ROWS_SIDE) + key_column + s(L::ROWS_GAP) + value_column +
                 s(L::ROWS_SIDE),
             2 * border + s(L::ROWS_SIDE) + s(L::DOT) + s(L::DOT_GAP) + status_box.cx +
                 s(L::ROWS_SIDE),
             file_size.cx + s(L::BUTTON_GAP) + close_size.cx + s(L::BUTTON_GAP) + primary_size.cx,
             toggle_size.cx});
        if (placed(model::Piece::steps))
            inner = std::max(inner, 2 * border + 2 * s(L::STEPS_SIDE) + steps_width);
        if (now.expanded)
            inner = std::max(
                {inner, 2 * border + log_width, copy_size.cx + s(L::BUTTON_GAP) + save_size.cx});
        const int left = s(L::MARGIN);
        int y = 0;
        steps_card_ = {};
        log_box_ = {};
        for (L::Strip piece : L::stack(now)) {
            switch (piece) {
                case L::Strip::title:
                    y += s(L::TITLE_TOP);
                    place(heading, rect_at(left, y, heading_size.cx, heading_size.cy));
                    y += heading_size.cy;
                    break;

                case L::Strip::version: {
                    // The version rows, then the status row.
                    y += s(L::CARD_TOP);
                    const int card_top = y;
                    int row_y = y + border + s(L::ROWS_TOP);
                    const int key_x = left + border + s(L::ROWS_SIDE);
                    const int value_x = key_x + key_column + s(L::ROWS_GAP);
                    for (int row = 0; row < 2; ++row) {
                        HWND key = row == 0 ? device_label : server_label;
                        HWND value = row == 0 ? v_device : v_server;
                        place(key, rect_at(key_x, row_y + (row_height - key_size[row].cy) / 2,
                                           key_size[row].cx, key_size[row].cy));
                        place(value, rect_at(value_x, row_y + (row_height - value_size[row].cy) / 2,
                                             left + inner - border - s(L::ROWS_SIDE) - value_x,
                                             value_size[row].cy));
                        row_y += row_height;
                    }
                    row_y += s(L::ROWS_BOTTOM) + s(L::STATUS_TOP);
                    const int status_row = std::max(status_box.cy, s(L::DOT_TOP) + s(L::DOT));
                    dot_ = rect_at(
                        key_x, row_y + (status_row - s(L::DOT_TOP + L::DOT)) / 2 + s(L::DOT_TOP),
                        s(L::DOT), s(L::DOT));
                    place(status, rect_at(key_x + s(L::DOT) + s(L::DOT_GAP),
                                          row_y + (status_row - status_box.cy) / 2, status_box.cx,
                                          status_box.cy));
                    row_y += status_row + s(L::STATUS_BOTTOM);
                    version_card_ = {left, card_top, left + inner, row_y + border};
                    y = bottom(version_card_);
                    break;
                }

                case L::Strip::buttons:
                    // The file button at the left; Close and the primary button at the right.
                    y += s(L::BUTTONS_TOP);
                    place(btn_file, rect_at(left, y, file_size.cx, button_height));
                    place(btn, rect_at(left + inner - primary_size.cx, y, primary_size.cx,
                                       button_height));
                    place(btn2,
                          rect_at(left + inner - primary_size.cx - s(L::BUTTON_GAP) - close_size.cx,
                                  y, close_size.cx, button_height));
                    y += button_height;
                    break;

                case L::Strip::bar:
                    y += s(L::BAR_TOP);
                    place(bar, rect_at(left, y, inner, s(L::BAR_HEIGHT)));
                    y += s(L::BAR_HEIGHT);
                    break;

                case L::Strip::steps: {
                    y += s(L::STEPS_TOP);
                    const int top = y;
                    const int x = left + border + s(L::STEPS_SIDE);
                    y += border + s(L::STEPS_INSIDE);
                    place(steps_heading,
                          rect_at(x, y, steps_heading_size.cx, steps_heading_size.cy));
                    y += steps_heading_size.cy;
                    for (std::size_t i = 0; i < step_labels.size(); ++i) {
                        y += i == 0 ? s(L::FIRST_STEP_GAP) : s(L::STEP_GAP);
                        place(step_labels[i], rect_at(x, y, step_sizes[i].cx, step_sizes[i].cy));
                        y += step_sizes[i].cy;
                    }
                    y += s(L::WATCH_GAP);
                    const int watch_row = std::max(s(L::WATCH_DOT_TOP) + s(L::DOT), wtext_size.cy);
                    wdot_ = rect_at(
                        x, y + (watch_row - s(L::WATCH_DOT_TOP + L::DOT)) / 2 + s(L::WATCH_DOT_TOP),
                        s(L::DOT), s(L::DOT));
                    place(wtext, rect_at(x + s(L::DOT) + s(L::DOT_GAP),
                                         y + (watch_row - wtext_size.cy) / 2, wtext_size.cx,
                                         wtext_size.cy));
                    y += watch_row + s(L::STEPS_INSIDE) + border;
                    steps_card_ = {left, top, left + inner, y};
                    break;
                }

                case L::Strip::toggle:
                    // As wide as its text: a press right of it opens nothing.
                    y += s(L::TOGGLE_TOP);
                    place(toggle, rect_at(left, y, toggle_size.cx, toggle_size.cy));
                    y += toggle_size.cy;
                    break;

                case L::Strip::spacer: y += s(L::SPACER); break;

                case L::Strip::log: {
                    // The log box, then Copy and Save... under it.
                    y += s(L::LOG_TOP);
                    const int box_height =
                        2 * border + 2 * s(L::LOG_PAD_TOP) + log_lines * glyph.cy;
                    log_box_ = {left, y, left + inner, y + box_height};
                    place(text, rect_at(left + border, y + border, inner - 2 * border,
                                        box_height - 2 * border));
                    // The text keeps inner margins of 8 at the sides and 6 above and below.
                    RECT client;
                    GetClientRect(text, &client);
                    RECT inside{client.left + s(L::LOG_PAD_SIDE), client.top + s(L::LOG_PAD_TOP),
                                client.right - s(L::LOG_PAD_SIDE),
                                client.bottom - s(L::LOG_PAD_TOP)};
                    SendMessageW(text, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&inside));
                    y += box_height + s(L::LOG_BUTTONS_GAP);
                    place(copy, rect_at(left, y, copy_size.cx, button_height));
                    place(save, rect_at(left + copy_size.cx + s(L::BUTTON_GAP), y, save_size.cx,
                                        button_height));
                    y += button_height;
                    break;
                }
            }
        }
        return Size{inner + 2 * left, y};
    };

    // Everything at its natural size first; then the layout rule decides what gives up height.
    Size client = stack(L::LOG_LINES, status_size);
    const L::Fit fit = L::fit_to_screen({.work_height = static_cast<int>(work.bottom - work.top),
                                         .frame_height = static_cast<int>(frame.bottom - frame.top),
                                         .content_height = client.cy,
                                         .log_shown = now.expanded,
                                         .log_line_height = glyph.cy,
                                         .status_height = status_size.cy,
                                         .status_line_height = status_line});
    status_scrolls_ = fit.status_scrolls;
    if (fit.status_scrolls) {
        // Narrower by the scroll bar, which then stands beside the text.
        status_size = status_at(s(L::STATUS_WRAP) - scroll_width);
        status_size.cx += scroll_width;
        status_size.cy = fit.status_height;
    }
    ShowScrollBar(status, SB_VERT, fit.status_scrolls);
    if (!fit.status_scrolls && scroll_bar_shown(status)) {
        // The edit control wrapped a new text at its old, narrower place and showed its scroll
        // bar, which then narrows the text enough to keep itself shown. Given its text again
        // at its place now, without the bar, it wraps as measured.
        const std::wstring words = wide_text_of(status);
        SetWindowTextW(status, L"");
        ShowScrollBar(status, SB_VERT, FALSE);
        SetWindowTextW(status, words.c_str());
    }
    if (fit.log_lines != L::LOG_LINES || fit.status_scrolls)
        client = stack(fit.log_lines, status_size);
    if (now.expanded) SendMessageW(text, EM_SCROLLCARET, 0, 0);
    SendMessageW(status, EM_SETSEL, 0, 0);  // a new text is read from its first line
    SendMessageW(status, EM_SCROLLCARET, 0, 0);

    // The window fits its content and stays inside the work area.
    RECT outer{0, 0, client.cx, client.cy};
    AdjustWindowRectExForDpi(&outer, style, FALSE, ex_style, dpi_);
    const int outer_width = static_cast<int>(outer.right - outer.left);
    const int outer_height = static_cast<int>(outer.bottom - outer.top);
    RECT now_at;
    GetWindowRect(hwnd_, &now_at);
    const int x = L::keep_inside(static_cast<int>(now_at.left), outer_width,
                                 static_cast<int>(work.left), static_cast<int>(work.right));
    const int y = L::keep_inside(static_cast<int>(now_at.top), outer_height,
                                 static_cast<int>(work.top), static_cast<int>(work.bottom));
    SetWindowPos(hwnd_, nullptr, x, y, outer_width, outer_height,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
    // Nothing of the last layout may stay on the screen: the window and every control paint
    // afresh wherever they stand now.
    RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
    _mark_focus();  // its control may stand elsewhere now
}

void Updater::_paint(HDC dc) {
    const int border = std::max(1, scaled(L::BORDER, dpi_));
    const COLORREF card = colour(model::colour_of(model::ColourRole::card));
    const COLORREF line = colour(model::colour_of(model::ColourRole::line));
    fill_frame(dc, version_card_, card, line, border);
    if (!IsRectEmpty(&steps_card_)) fill_frame(dc, steps_card_, card, line, border);
    if (!IsRectEmpty(&log_box_)) fill_frame(dc, log_box_, card, line, border);
    dot(dc, dot_, colour(model::dot_colour(shown().state)), dpi_);
    if (!IsRectEmpty(&steps_card_))
        dot(dc, wdot_, colour(model::watch_colour(shown().watch_found)), dpi_);
}

}  // namespace zemro::win32
