// The outermost guard: every failure that leaves the updater's start-up or its event loop becomes
// a crash report and exit status 3.
#pragma once

#include <functional>
#include <source_location>
#include <stdexcept>
#include <string>

namespace zemro::app {

// An interrupt from the console (Ctrl+C).
class Interrupted : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Runs `body` and returns its status. An error that leaves it, or a Ctrl+C while it runs, is
// reported with `crash_report`, and the program then ends at once with status 3.
int run_guarded(int argc, const char* const* argv, const std::function<int()>& body);

// True once Ctrl+C was pressed; an event loop polls this and ends itself so the guard can report.
bool interrupted();

// For failures that the toolkit reports as fatal and would otherwise abort on: writes the crash
// report for an error of `kind` with `message` and ends the program with status 3 at once.
[[noreturn]] void fail_now(const std::string& kind, const std::string& message,
                           std::source_location where = std::source_location::current());

}  // namespace zemro::app
