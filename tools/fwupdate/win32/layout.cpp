// Where everything goes: the window is one vertical stack, sized to its content, that the person
// cannot resize. Distances are given for 96 dots per inch and scaled to the window's screen;
// font sizes are in points. The window draws the cards' frames and the two dots itself.
#include "updater.h"

#include "colours.h"
#include "flow_texts.h"

#include <commctrl.h>

#include <algorithm>

namespace zemro::win32 {

namespace {

constexpr int MARGIN = 18;        // at the sides of every piece of the stack
constexpr int STATUS_WRAP = 430;  // the status line wraps here
constexpr int LOG_LINES = 12;
constexpr int LOG_MIN_LINES = 4;  // the log gives up height down to this on a small screen
constexpr int LOG_COLUMNS = 64;

RECT rect_at(int x, int y, int width, int height) { return {x, y, x + width, y + height}; }
int bottom(const RECT& r) { return static_cast<int>(r.bottom); }

void place(HWND control, const RECT& r) {
    MoveWindow(control, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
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
    const int border = std::max(1, s(1));
    const model::Shown& now = shown();
    const auto placed = [&](model::Piece piece) {
        return std::find(now.placed.begin(), now.placed.end(), piece) != now.placed.end();
    };
    const auto size_of = [](HWND control, HFONT font, int wrap = 0) {
        return text_size(font, wide_text_of(control), wrap);
    };

    // --- sizes ---
    const Size heading_size = size_of(heading, heading_font_.get());
    const Size key_size[2] = {size_of(device_label, label_font_.get()),
                              size_of(server_label, label_font_.get())};
    const Size value_size[2] = {size_of(v_device, value_font_.get()),
                                size_of(v_server, value_font_.get())};
    const int key_column = std::max(key_size[0].cx, key_size[1].cx);
    const int value_column = std::max(value_size[0].cx, value_size[1].cx);
    const int row_height = std::max(std::max(key_size[0].cy, key_size[1].cy) + s(4),
                                    std::max(value_size[0].cy, value_size[1].cy));
    // The status line is as wide as its longest line, up to where it wraps.
    const Size one_line = size_of(status, status_font_.get());
    const int status_width = std::min(one_line.cx + 1, s(STATUS_WRAP));
    const Size status_size{status_width, size_of(status, status_font_.get(), status_width).cy};
    const int status_row = std::max(status_size.cy, s(3) + s(12));

    const Size file_size = button_size(btn_file, dpi_);
    const Size close_size = button_size(btn2, dpi_);
    const Size primary_size = button_size(btn, dpi_);
    const int button_height = std::max({file_size.cy, close_size.cy, primary_size.cy});
    const Size toggle_size = size_of(toggle, label_font_.get());

    const Size steps_heading_size = size_of(steps_heading, steps_heading_font_.get());
    int steps_width = steps_heading_size.cx;
    std::vector<Size> step_sizes;
    for (HWND step : step_labels) {
        step_sizes.push_back(size_of(step, step_font_.get()));
        steps_width = std::max(steps_width, step_sizes.back().cx);
    }
    const Size wtext_size = size_of(wtext, label_font_.get());
    steps_width = std::max(steps_width, s(12) + s(8) + wtext_size.cx);

    const Size glyph = char_size(mono_font_.get());
    const int scroll_width = GetSystemMetricsForDpi(SM_CXVSCROLL, dpi_);
    const int log_width = LOG_COLUMNS * glyph.cx + 2 * s(8) + scroll_width;
    const Size copy_size = button_size(copy, dpi_);
    const Size save_size = button_size(save, dpi_);

    // --- the window's width: the widest piece with its margins ---
    int inner =
        std::max({heading_size.cx, 2 * border + s(14) + key_column + s(18) + value_column + s(14),
                  2 * border + s(14) + s(12) + s(8) + status_size.cx + s(14),
                  file_size.cx + s(8) + close_size.cx + s(8) + primary_size.cx, toggle_size.cx});
    if (placed(model::Piece::steps)) inner = std::max(inner, 2 * border + 2 * s(14) + steps_width);
    if (now.expanded)
        inner = std::max({inner, 2 * border + log_width, copy_size.cx + s(8) + save_size.cx});
    const int left = s(MARGIN);
    const int width = inner + 2 * left;

    // The log gives up height first when the window would not fit the screen's work area.
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &monitor);
    const int work_height = static_cast<int>(monitor.rcWork.bottom - monitor.rcWork.top);
    RECT frame{0, 0, 0, 0};
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE));
    const DWORD ex_style = static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE));
    AdjustWindowRectExForDpi(&frame, style, FALSE, ex_style, dpi_);
    const int frame_height = static_cast<int>(frame.bottom - frame.top);

    int log_lines = LOG_LINES;
    int height = 0;
    for (;;) {
        // --- top to bottom ---
        int y = s(16);
        place(heading, rect_at(left, y, heading_size.cx, heading_size.cy));
        y += heading_size.cy + s(12);

        // Version card: the version rows, then the status row.
        const int card_top = y;
        int row_y = y + border + s(12);
        const int key_x = left + border + s(14);
        const int value_x = key_x + key_column + s(18);
        for (int row = 0; row < 2; ++row) {
            HWND key = row == 0 ? device_label : server_label;
            HWND value = row == 0 ? v_device : v_server;
            place(key, rect_at(key_x, row_y + (row_height - key_size[row].cy) / 2, key_size[row].cx,
                               key_size[row].cy));
            place(value, rect_at(value_x, row_y + (row_height - value_size[row].cy) / 2,
                                 left + inner - border - s(14) - value_x, value_size[row].cy));
            row_y += row_height;
        }
        row_y += s(4) + s(6);
        dot_ = rect_at(key_x, row_y + (status_row - s(15)) / 2 + s(3), s(12), s(12));
        place(status, rect_at(key_x + s(12) + s(8), row_y + (status_row - status_size.cy) / 2,
                              status_size.cx, status_size.cy));
        row_y += status_row + s(12);
        version_card_ = {left, card_top, left + inner, row_y + border};
        y = bottom(version_card_);

        // Button row: the file button at the left; Close and the primary button at the right.
        y += s(14);
        place(btn_file, rect_at(left, y, file_size.cx, button_height));
        place(btn, rect_at(left + inner - primary_size.cx, y, primary_size.cx, button_height));
        place(btn2, rect_at(left + inner - primary_size.cx - s(8) - close_size.cx, y, close_size.cx,
                            button_height));
        y += button_height;

        // The hidden pieces that are placed, in the order they were placed.
        steps_card_ = {};
        for (model::Piece piece : now.placed) {
            if (piece == model::Piece::bar) {
                y += s(12);
                place(bar, rect_at(left, y, inner, s(15)));
                y += s(15);
                continue;
            }
            y += s(10);
            const int top = y;
            const int x = left + border + s(14);
            y += border + s(12);
            place(steps_heading, rect_at(x, y, steps_heading_size.cx, steps_heading_size.cy));
            y += steps_heading_size.cy;
            for (std::size_t i = 0; i < step_labels.size(); ++i) {
                y += i == 0 ? s(4) : s(1);
                place(step_labels[i], rect_at(x, y, step_sizes[i].cx, step_sizes[i].cy));
                y += step_sizes[i].cy;
            }
            y += s(10);
            const int watch_row = std::max(s(2) + s(12), wtext_size.cy);
            wdot_ = rect_at(x, y + (watch_row - s(14)) / 2 + s(2), s(12), s(12));
            place(wtext, rect_at(x + s(12) + s(8), y + (watch_row - wtext_size.cy) / 2,
                                 wtext_size.cx, wtext_size.cy));
            y += watch_row + s(12) + border;
            steps_card_ = {left, top, left + inner, y};
        }

        // Details toggle, as wide as its text: a press right of it opens nothing.
        y += s(14);
        place(toggle, rect_at(left, y, toggle_size.cx, toggle_size.cy));
        y += toggle_size.cy;
        y += s(16);  // the bottom spacer

        // The Details log, last of all: the log box, then Copy and Save... under it.
        log_box_ = {};
        if (now.expanded) {
            y += s(6);
            const int box_height = 2 * border + 2 * s(6) + log_lines * glyph.cy;
            log_box_ = {left, y, left + inner, y + box_height};
            place(text,
                  rect_at(left + border, y + border, inner - 2 * border, box_height - 2 * border));
            // The text keeps inner margins of 8 at the sides and 6 above and below.
            RECT client;
            GetClientRect(text, &client);
            RECT inside{client.left + s(8), client.top + s(6), client.right - s(8),
                        client.bottom - s(6)};
            SendMessageW(text, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&inside));
            y += box_height + s(6);
            place(copy, rect_at(left, y, copy_size.cx, button_height));
            place(save, rect_at(left + copy_size.cx + s(8), y, save_size.cx, button_height));
            y += button_height;
        }
        height = y;
        if (!now.expanded || log_lines <= LOG_MIN_LINES || height + frame_height <= work_height)
            break;
        log_lines =
            std::max(LOG_MIN_LINES,
                     log_lines - (height + frame_height - work_height + glyph.cy - 1) / glyph.cy);
    }
    if (now.expanded) SendMessageW(text, EM_SCROLLCARET, 0, 0);

    // The window fits its content and stays inside the work area.
    RECT outer{0, 0, width, height};
    AdjustWindowRectExForDpi(&outer, style, FALSE, ex_style, dpi_);
    const int outer_width = static_cast<int>(outer.right - outer.left);
    const int outer_height = static_cast<int>(outer.bottom - outer.top);
    RECT now_at;
    GetWindowRect(hwnd_, &now_at);
    const RECT& work = monitor.rcWork;
    const int x = std::max(
        static_cast<int>(work.left),
        std::min(static_cast<int>(now_at.left), static_cast<int>(work.right) - outer_width));
    const int y = std::max(
        static_cast<int>(work.top),
        std::min(static_cast<int>(now_at.top), static_cast<int>(work.bottom) - outer_height));
    SetWindowPos(hwnd_, nullptr, x, y, outer_width, outer_height, SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(hwnd_, nullptr, TRUE);
}

void Updater::_paint(HDC dc) {
    const int border = std::max(1, scaled(1, dpi_));
    const COLORREF card = colour(model::CARD);
    const COLORREF line = colour(model::LINE);
    fill_frame(dc, version_card_, card, line, border);
    if (!IsRectEmpty(&steps_card_)) fill_frame(dc, steps_card_, card, line, border);
    if (!IsRectEmpty(&log_box_)) fill_frame(dc, log_box_, card, line, border);
    dot(dc, dot_, colour(model::dot_colour(shown().state)), dpi_);
    if (!IsRectEmpty(&steps_card_))
        dot(dc, wdot_, colour(model::watch_colour(shown().watch_found)), dpi_);
}

}  // namespace zemro::win32
