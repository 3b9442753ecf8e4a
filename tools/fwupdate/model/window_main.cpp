/*
 * Ends the process when a job outlives the window.
 */
#include "window_main.h"

#include <cstdio>
#include <cstdlib>

namespace zemro::ui {

void end_if_a_job_runs(bool job_runs, const WindowGuard& guard) {
    if (!job_runs || guard.interrupted()) return;
    // std::_Exit need not flush these buffers itself.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);
}

}  // namespace zemro::ui
