// The real Win32 window, shown on the display that Wine draws to, driven as a person and the
// system drive it: clicks on its buttons, presses on the Details toggle, its own timers. What it
// shows is read back from its controls.
#pragma once

#include "gdi.h"
#include "updater.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace zemro::win32::testing {

// A control's place in the window's client area.
inline RECT place_of(HWND window, HWND control) {
    RECT r;
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Reads back what the window shows, whatever made it.
class WindowReader {
public:
    virtual ~WindowReader() = default;
    virtual HWND window() const = 0;

    HWND control(int id) const { return GetDlgItem(window(), id); }
    std::string text(int id) const { return text_of(control(id)); }
    bool visible(int id) const { return IsWindowVisible(control(id)) != FALSE; }
    bool enabled(int id) const { return IsWindowEnabled(control(id)) != FALSE; }
    RECT place(int id) const { return place_of(window(), control(id)); }
    SIZE client() const {
        RECT r;
        GetClientRect(window(), &r);
        return {r.right, r.bottom};
    }

    // A press on a button, as the mouse gives it: nothing happens on a disabled one.
    void click(int id) const { SendMessageW(control(id), BM_CLICK, 0, 0); }
    // A press of the left mouse button on the Details toggle.
    void press_toggle() const {
        SendMessageW(control(ID_TOGGLE), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
        SendMessageW(control(ID_TOGGLE), WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    }

    // The colour the window painted at the centre of a 12 × 12 dot whose top left is `at`.
    COLORREF pixel(POINT at) const {
        UpdateWindow(window());
        HDC dc = GetDC(window());
        const COLORREF c = GetPixel(dc, at.x + 6, at.y + 6);
        ReleaseDC(window(), dc);
        return c;
    }
};

// Runs the thread's messages (the window's timers among them) until `done` holds or a generous
// time passed; through the window's own loop step when `through` is given, as the program runs
// them, so that keys reach it as a person's keys do.
inline bool run_messages_until(const std::function<bool()>& done, int limit_ms = 20000,
                               Updater* through = nullptr) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (through && through->is_open()) {
                through->process(message);
                continue;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (done()) return true;
        if (std::chrono::steady_clock::now() > until) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}

// One window of this process, made by the test and shown.
class Win32WindowTest : public ::testing::Test, public WindowReader {
protected:
    void make(model::WindowArgs args, UpdaterSetup setup) {
        w.reset();
        w = std::make_unique<Updater>(std::move(args), std::move(setup));
        ShowWindow(w->hwnd(), SW_SHOWNOACTIVATE);
        UpdateWindow(w->hwnd());
    }
    void TearDown() override {
        if (w) run_messages_until([&] { return !w->shown().job_running; });
        w.reset();
    }
    HWND window() const override { return w->hwnd(); }

    bool run_until(const std::function<bool()>& done, int limit_ms = 20000) {
        return run_messages_until(done, limit_ms, w.get());
    }

    // A key pressed while `to` has the focus: posted to it as the system posts a person's key
    // (`extended` for the keypad's Enter), then run through the window's loop until the queue is
    // empty.
    void press_key(HWND to, WPARAM key, bool extended = false) {
        const LPARAM flags = extended ? 1 << 24 : 0;
        PostMessageW(to, WM_KEYDOWN, key, flags | 1);
        if (key == VK_ESCAPE || key == VK_SPACE || key == VK_RETURN || key == VK_TAB)
            PostMessageW(to, WM_CHAR,
                         key == VK_ESCAPE ? 27
                         : key == VK_TAB  ? '\t'
                                          : key,
                         flags | 1);
        PostMessageW(to, WM_KEYUP, key, flags | 1u << 31 | 1u << 30 | 1);
        MSG message;
        while (w->is_open() && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            w->process(message);
    }

    // What the window's client area holds, its controls' pixels included, pixel by pixel: what
    // the system puts on the screen for it.
    std::vector<COLORREF> picture() const {
        UpdateWindow(window());
        RECT r;
        GetClientRect(window(), &r);
        const int width = r.right - r.left, height = r.bottom - r.top;
        HDC screen = GetDC(window());
        HDC copy = CreateCompatibleDC(screen);
        HBITMAP bits = CreateCompatibleBitmap(screen, width, height);
        const HGDIOBJ previous = SelectObject(copy, bits);
        BitBlt(copy, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
        std::vector<COLORREF> pixels;
        pixels.reserve(static_cast<std::size_t>(width) * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) pixels.push_back(GetPixel(copy, x, y));
        SelectObject(copy, previous);
        DeleteObject(bits);
        DeleteDC(copy);
        ReleaseDC(window(), screen);
        return pixels;
    }

    // How many pixels of the window on the screen change when it and every control are painted
    // afresh: 0 when nothing stale was left behind.
    std::size_t stale_pixels() {
        // Every message and paint that is pending first, as the loop runs them when idle.
        MSG message;
        while (w->is_open() && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            w->process(message);
        const std::vector<COLORREF> before = picture();
        RedrawWindow(window(), nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME | RDW_UPDATENOW);
        const std::vector<COLORREF> after = picture();
        if (before.size() != after.size()) return std::max(before.size(), after.size());
        std::size_t differ = 0;
        for (std::size_t i = 0; i < before.size(); ++i) differ += before[i] != after[i];
        return differ;
    }

    std::unique_ptr<Updater> w;
};

}  // namespace zemro::win32::testing
