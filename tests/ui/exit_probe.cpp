// Put into the updater with LD_PRELOAD by the interrupt test: says on standard error when the
// program's exit handlers run. After Ctrl+C they must not, as a job may still be running on the
// worker thread and using what they tear down.
#include <unistd.h>

namespace {

__attribute__((destructor)) void on_exit_handlers() {
    static const char line[] = "exit handlers ran\n";
    [[maybe_unused]] const auto n = ::write(2, line, sizeof line - 1);
}

}  // namespace
