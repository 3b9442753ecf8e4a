// Every test program takes a bootloader lock of its own, named for its process, unless the
// environment already names one. The programs and threads it starts inherit the name, so they
// still keep each other away from a unit, while test programs that run side by side (ctest -j)
// or for other people on this machine never meet at the machine's own lock.
//
// Compiled into every test program that links the test support (an interface source), since a
// static initializer in a library member would not be linked in.
#include <cstdlib>
#include <filesystem>
#include <string>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
int this_process() { return _getpid(); }
#else
int this_process() { return static_cast<int>(::getpid()); }
#endif

std::string& own_lock_name() {
    static std::string name;
    return name;
}

#ifndef _WIN32
// The lock file stays after its last holder, as the lock needs; a test's own goes with the test
// program. The places are the lock's own: /run/lock, else /tmp. Windows keeps no file.
void remove_own_lock_file() {
    std::error_code ec;
    for (const char* folder : {"/run/lock", "/tmp"})
        std::filesystem::remove(std::filesystem::path(folder) / (own_lock_name() + ".lock"), ec);
}
#endif

const bool own_lock_named = [] {
    if (const char* given = std::getenv("ZEMRO_BOOTLOADER_LOCK"); given && *given) return false;
    own_lock_name() = "zemro-test-" + std::to_string(this_process());
#ifdef _WIN32
    _putenv_s("ZEMRO_BOOTLOADER_LOCK", own_lock_name().c_str());
#else
    ::setenv("ZEMRO_BOOTLOADER_LOCK", own_lock_name().c_str(), 1);
    std::atexit(remove_own_lock_file);
#endif
    return true;
}();

}  // namespace
