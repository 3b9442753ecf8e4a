// The window path of the updater's start on Windows: the common controls, the window and the
// message loop.
#include "window_main.h"

#include "updater.h"

#include <commctrl.h>

#include <memory>

namespace zemro::ui {

int run_window(int& /*argc*/, char** /*argv*/, const model::WindowArgs& args,
               const WindowGuard& guard) {
    // The system's current controls (version 6, asked for by the application manifest): the
    // progress bar and the buttons' look. The manifest also makes the program aware of each
    // screen's scaling, so the window draws sharp at any of them.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);

    auto updater = std::make_unique<win32::Updater>(args);
    ShowWindow(updater->hwnd(), SW_SHOWNORMAL);
    UpdateWindow(updater->hwnd());

    // Ctrl+C in a console the program was started from ends the loop so that the guard can
    // report it.
    const UINT_PTR interrupt_watch = SetTimer(nullptr, 0, 100, nullptr);

    // Runs until the window is closed (its Close button or its close box), which posts WM_QUIT.
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.hwnd == nullptr && message.message == WM_TIMER &&
            message.wParam == interrupt_watch) {
            if (guard.interrupted()) break;
            continue;
        }
        // The window's own keys (Tab, Space and Enter on the toggle, Esc) first.
        updater->process(message);
    }
    KillTimer(nullptr, interrupt_watch);

    // A job that still runs keeps its own share of the session and the queue: the window can go.
    const bool job_runs = updater->job_thread_running();
    updater.reset();
    end_if_a_job_runs(job_runs, guard);
    return 0;
}

}  // namespace zemro::ui
