#include "qt_pool_threads.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace zemro::ui {

namespace {

// Qt names each thread of a pool after the pool, "Thread (pooled)" unless it was given another
// name, and the kernel shows that name for the thread while it exists.
bool a_pool_thread_runs() {
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name == "Thread (pooled)") return true;
    }
    return false;
}

}  // namespace

bool await_qt_pool_threads_end(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (a_pool_thread_runs()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace zemro::ui
