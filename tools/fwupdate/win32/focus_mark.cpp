/*
 * Draws a coloured frame over a control with a child window cut to the shape of a ring, so the
 * control stays visible through the middle. The constructor creates the window hidden and with no
 * size. Each call to frame() then reshapes, places and shows that same window, and hide() leaves
 * it ready for the next call. Painting just fills the dirty rectangle, because the region limits
 * it to the ring.
 */
#include "focus_mark.h"

#include "window_description.h"
#include "window_layout.h"

#include <stdexcept>

namespace zemro::win32 {

namespace {

constexpr const wchar_t* MARK_CLASS = L"ZemroFocusMark";

LRESULT CALLBACK mark_proc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
    switch (message) {
        case WM_NCHITTEST: return HTTRANSPARENT;  // a click goes to the control under it
        // Reports the background as erased, since WM_PAINT covers it with the frame's colour.
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(hwnd, &paint);
            const Brush ink(
                CreateSolidBrush(colour(model::colour_of(model::layout::FOCUS_COLOUR))));
            FillRect(dc, &paint.rcPaint, ink.get());
            EndPaint(hwnd, &paint);
            return 0;
        }
        default: break;
    }
    return DefWindowProcW(hwnd, message, w, l);
}

void register_class() {
    // Runs once per process; a failure is remembered, so every later call throws too.
    static const bool registered = [] {
        WNDCLASSEXW c{};
        c.cbSize = sizeof c;
        c.lpfnWndProc = mark_proc;
        c.hInstance = GetModuleHandleW(nullptr);
        c.lpszClassName = MARK_CLASS;
        return RegisterClassExW(&c) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    if (!registered) throw std::runtime_error("Registering the focus mark's window class failed.");
}

}  // namespace

FocusMark::FocusMark(HWND parent) {
    register_class();
    hwnd_ = CreateWindowExW(0, MARK_CLASS, L"", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 0, 0, parent,
                            nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!hwnd_) throw std::runtime_error("Creating the focus mark failed.");
}

void FocusMark::frame(const RECT& outer, int width) {
    const int w = outer.right - outer.left, h = outer.bottom - outer.top;
    HRGN ring = CreateRectRgn(0, 0, w, h);
    // For a 100 by 30 frame of width 2, this spans 2,2 to 98,28 and leaves a 2-pixel band.
    HRGN inside = CreateRectRgn(width, width, w - width, h - width);
    CombineRgn(ring, ring, inside, RGN_DIFF);
    DeleteObject(inside);
    // The window owns the region from here on; moving it then repaints what it left.
    SetWindowRgn(hwnd_, ring, IsWindowVisible(hwnd_));
    SetWindowPos(hwnd_, HWND_TOP, outer.left, outer.top, w, h, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    InvalidateRect(hwnd_, nullptr, FALSE);
}

void FocusMark::hide() { ShowWindow(hwnd_, SW_HIDE); }

}  // namespace zemro::win32
