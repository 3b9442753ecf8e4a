// Accounts besides root, for the tests of who may change a file or take the bootloader lock. A
// process of another account is started with setpriv (util-linux), which gives it any user and
// group id, also one that the account database does not list. Only root may do that, so these
// tests run as root (as CI does) and are skipped otherwise, saying why.
#pragma once

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace zemro::test {

inline constexpr uid_t PERSON = 4242;  // the person running the program
inline constexpr uid_t OTHER = 4343;   // another account on the same machine

inline bool running_as_root() { return ::geteuid() == 0; }

// Whether this test program has a /run/lock of its own (private_lock_folder.cpp), where a test
// may plant files at the bootloader lock's place without touching the machine's.
inline bool private_run_lock() { return std::getenv("ZEMRO_TEST_PRIVATE_RUN_LOCK") != nullptr; }

// The account as the programs name it in their reasons: by its name when the account database
// has one, else by its number.
inline std::string account_text(uid_t uid) {
    if (const passwd* pw = ::getpwuid(uid)) return std::string("the account ") + pw->pw_name;
    return "the account " + std::to_string(uid);
}
inline std::string group_text(gid_t gid) {
    if (const group* gr = ::getgrgid(gid)) return std::string("the group ") + gr->gr_name;
    return "the group " + std::to_string(gid);
}

// The arguments of setpriv that run `exe args...` as `uid` (with the group of the same number
// and no other groups).
inline std::vector<std::string> as_account(uid_t uid, const std::filesystem::path& exe,
                                           const std::vector<std::string>& args = {}) {
    std::vector<std::string> all = {"--reuid=" + std::to_string(uid),
                                    "--regid=" + std::to_string(uid), "--clear-groups", "--",
                                    exe.string()};
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

inline const char* SETPRIV = "/usr/bin/setpriv";

// Waits until the kernel's table of locks shows process `pid` holding a flock while it runs
// `program` (its name in /proc), up to 20 s; false when it never did. Looks without taking any
// lock.
inline bool holds_a_flock(int pid, const std::string& program) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::string name;
        std::getline(comm, name);
        std::ifstream locks("/proc/locks");
        for (std::string line; std::getline(locks, line);) {
            std::istringstream fields(line);
            std::string number, kind, mode, access;
            int holder = 0;
            if (fields >> number >> kind >> mode >> access >> holder && kind == "FLOCK" &&
                holder == pid && name == program)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace zemro::test

#define ZEMRO_SKIP_UNLESS_PRIVATE_RUN_LOCK()                                              \
    if (!zemro::test::private_run_lock())                                                 \
    GTEST_SKIP() << "needs root: only a test program run as root has a /run/lock of its " \
                    "own, where files may be planted at the lock's place"

#define ZEMRO_SKIP_UNLESS_ROOT()                                                          \
    if (!zemro::test::running_as_root())                                                  \
    GTEST_SKIP() << "needs root: another account comes from setpriv --reuid, which only " \
                    "root may use"
