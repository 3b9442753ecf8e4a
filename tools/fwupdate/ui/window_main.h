// The window path of the updater's start: the toolkit, display scaling, the window and its
// event loop.
#pragma once

#include "options.h"

namespace zemro::ui {

// Runs the window until it is closed and returns 0. Failures reach the caller (the guard); a
// toolkit that cannot start at all (no display) ends the program through the guard's crash report.
int run_window(int& argc, char** argv, const app::Options& options);

}  // namespace zemro::ui
