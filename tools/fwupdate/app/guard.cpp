#include "guard.h"

#include "crash_report.h"
#include "error_report.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace zemro::app {

namespace {

std::atomic<bool> g_interrupted{false};
std::vector<std::string> g_argv;

extern "C" void on_interrupt(int) { g_interrupted = true; }

// Writes the crash report and ends the program with status 3 at once. A job may still run on the
// worker thread (Ctrl+C while it waits on the unit or the server); returning from main would run
// the exit handlers, the HTTPS library's clean-up among them, while that job goes on using them.
// Closing the window ends the same way, with status 0.
[[noreturn]] void report_and_end(std::exception_ptr error) {
    crash_report(error_report(error) + "\n", g_argv);
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(3);
}

// A failure whose kind is named at run time, such as the toolkit's fatal message.
class NamedFailure : public std::runtime_error, public Raised {
public:
    NamedFailure(const std::string& kind, const std::string& message, std::source_location where)
        : std::runtime_error(message), Raised(where, kind) {}
};

}  // namespace

bool interrupted() { return g_interrupted; }

int run_guarded(int argc, const char* const* argv, const std::function<int()>& body) {
    g_argv.assign(argv, argv + argc);
    std::signal(SIGINT, on_interrupt);
    try {
        int status = body();
        if (g_interrupted) raise<Interrupted>("interrupted from the console (Ctrl+C)");
        return status;
    } catch (...) {
        report_and_end(std::current_exception());
    }
}

void fail_now(const std::string& kind, const std::string& message, std::source_location where) {
    report_and_end(std::make_exception_ptr(NamedFailure(kind, message, where)));
}

}  // namespace zemro::app
