// The window path of the updater's start on Windows: the common controls, the window and the
// message loop.
#include "window_main.h"

#include "updater.h"

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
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
        // Tab moves between the buttons, as in every dialog of the system.
        if (updater->is_open() && IsDialogMessageW(updater->hwnd(), &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    KillTimer(nullptr, interrupt_watch);

    // A job that still runs holds its own share of the update session and the queue, so the
    // window can go. The program then ends at once, abandoning the job where it stands: the
    // program's static objects (the HID library among them) must not be torn down under it.
    const bool job_runs = updater->shown().busy;
    updater.reset();
    if (job_runs && !guard.interrupted()) {
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(0);
    }
    return 0;
}

}  // namespace zemro::ui
