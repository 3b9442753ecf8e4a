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

// Runs the window's messages (its timers among them) until `done` holds or a generous time passed.
inline bool run_messages_until(const std::function<bool()>& done, int limit_ms = 20000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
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
        if (w) run_messages_until([&] { return !w->shown().busy; });
        w.reset();
    }
    HWND window() const override { return w->hwnd(); }

    bool run_until(const std::function<bool()>& done, int limit_ms = 20000) {
        return run_messages_until(done, limit_ms);
    }

    std::unique_ptr<Updater> w;
};

}  // namespace zemro::win32::testing
