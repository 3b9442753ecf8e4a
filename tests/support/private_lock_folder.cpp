// Every test program that runs as root gets a /run/lock of its own: before main it moves into a
// mount namespace of its own and mounts an empty tmpfs there, with the sticky folder's owner and
// mode. The programs it starts (zemro-isp, the updater) inherit the namespace, so they meet each
// other at the bootloader lock as on a real machine, while test programs that run side by side
// (ctest -j), and any zemro-isp or updater that runs on this machine meanwhile, never meet the
// tests' lock. The shipped programs know nothing of it.
//
// A program that is not root cannot make a mount namespace without a user namespace, in which
// every file of root's shows as nobody's, and the trust checks under test would then refuse
// every folder. So without root the tests share the machine's lock (see
// docs/development.md). Windows keeps no lock files: the tests' lock there is the Wine prefix of
// their own run.
//
// Compiled into every test program that links the test support (an interface source), since a
// static initializer in a library member would not be linked in.
#ifndef _WIN32
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Set once a test program has made the folder, so that a test program that it starts (run as a
// helper) keeps its parent's lock rather than making another.
constexpr const char* MADE = "ZEMRO_TEST_PRIVATE_RUN_LOCK";

const bool private_lock_folder = [] {
    if (::geteuid() != 0 || std::getenv(MADE)) return false;
    // Mounts made here stay here: nothing reaches the machine's own tree.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", "/run/lock", "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                "mode=1777,size=1m") != 0) {
        std::fprintf(stderr, "tests: no /run/lock of their own (%s); using the machine's.\n",
                     std::strerror(errno));
        return false;
    }
    ::setenv(MADE, "1", 1);
    return true;
}();

}  // namespace
#endif
