// The window path of the updater's start: the toolkit, display scaling, the window and its
// event loop. Each front end has its own (Qt on Linux, Win32 on Windows) behind this one header.
#pragma once

#include "window_args.h"

#include <functional>
#include <source_location>
#include <string>

namespace zemro::ui {

// What the start-up's outermost guard lends the window path, so that the window needs nothing
// from the layer above it.
struct WindowGuard {
    // True once Ctrl+C was pressed: the event loop then ends so that the guard can report it.
    std::function<bool()> interrupted = [] { return false; };
    // Writes the crash report for a failure of `kind` and ends the program; called when the
    // toolkit reports a fatal error, which it would otherwise abort on. Empty: the toolkit's
    // own handling goes on.
    std::function<void(const std::string& kind, const std::string& message,
                       std::source_location where)>
        fail_now;
};

// Runs the window until it is closed and returns 0. Failures reach the caller (the guard); a
// toolkit that cannot start at all (no display) ends the program through `guard.fail_now`.
int run_window(int& argc, char** argv, const model::WindowArgs& args,
               const WindowGuard& guard = {});

// Once the window is gone: when a job still runs (it holds its own share of the update session
// and the queue), the program ends here and now with status 0, abandoning the job where it
// stands, so that the program's static objects (the HID library among them) are not torn down
// under it. A Ctrl+C is left to the guard to report. Returns when no job runs.
void end_if_a_job_runs(bool job_runs, const WindowGuard& guard);

}  // namespace zemro::ui
