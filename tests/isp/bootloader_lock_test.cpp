// The machine-wide bootloader lock on Linux, in-process, in the test program's own /run/lock (as
// root; tests/support/private_lock_folder.cpp): a second holder is refused with the first's name
// and process id from the kernel, the lock file is one every account can take, and whatever
// another account plants in its place is refused with what to do, never followed or written
// around. (Two programs, and a killed holder, are tested with the real zemro-isp.)
#include "bootloader_lock.h"

#include "accounts.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using namespace zemro::isp;
using namespace zemro::test;

namespace {

class BootloaderLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZEMRO_SKIP_UNLESS_PRIVATE_RUN_LOCK();
        path_ = bootloader_lock_place();
        fs::remove(path_);
    }
    void TearDown() override {
        std::error_code ec;
        if (!path_.empty()) fs::remove(path_, ec);
    }

    // The message of the ISPError that taking the lock ends with; empty when it was taken.
    static std::string refusal() {
        try {
            BootloaderLock lock;
        } catch (const ISPError& e) {
            return e.what();
        }
        return {};
    }

    fs::path path_;
};

std::string program_name() { return fs::read_symlink("/proc/self/exe").filename().string(); }

TEST_F(BootloaderLockTest, ASecondHolderIsRefusedWithTheFirstsNameUntilItLetsGo) {
    EXPECT_EQ(path_, "/run/lock/zemro-bootloader.lock");
    {
        BootloaderLock first;
        try {
            BootloaderLock second;
            ADD_FAILURE() << "the lock was taken twice";
        } catch (const BootloaderBusy& e) {
            EXPECT_EQ(e.what(), lock_busy_text(program_name() + " (process " +
                                               std::to_string(::getpid()) + ")"));
        }
    }
    EXPECT_EQ(refusal(), "");
    // Every account may open it for reading, whatever this process's umask; nothing is written.
    struct stat st {};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(st.st_size, 0);
}

// As the package leaves it: root's, 0644, with the text an earlier version wrote. Another account
// can only hold it, through a process that the message then names from the kernel, with its
// account; what the file says counts for nothing.
TEST_F(BootloaderLockTest, AnotherAccountThatHoldsTheLockIsNamedAsTheKernelKnowsIt) {
    std::ofstream(path_) << "1 zemro-fwupdate\n";
    ::chmod(path_.c_str(), 0644);
    Started holder = start_program(
        SETPRIV, as_account(OTHER, "/usr/bin/flock", {"-n", "-F", path_.string(), "sleep", "600"}),
        {});
    const bool held = holds_a_flock(holder.pid, "sleep");
    const std::string said = refusal();
    ::kill(holder.pid, SIGTERM);
    finish(holder);
    ASSERT_TRUE(held) << "the other account's holder never took the lock within 20 s";
    EXPECT_EQ(said, lock_busy_text("sleep (process " + std::to_string(holder.pid) + ", " +
                                   account_text(OTHER) + ")"));
    EXPECT_EQ(refusal(), "");
}

// Whatever stands at the lock's place and cannot serve as the lock is refused, saying what the
// person can do, and nothing behind it is touched.
TEST_F(BootloaderLockTest, WhatAnotherAccountPlantsInItsPlaceIsRefusedWithWhatToDo) {
    const fs::path victim = path_.parent_path() / "victim";
    const std::string at = path_.string() + " is ";
    const std::string theirs = ", and belongs to " + account_text(OTHER);
    const std::string ask_or_restart =
        ". Ask the administrator to remove it, or restart the computer, which empties /run/lock. "
        "Installed with its package, the lock file is root's from every start. Nothing was "
        "written.";
    const auto as_other = [](const fs::path& p) { ::lchown(p.c_str(), OTHER, OTHER); };
    struct Case {
        const char* what;
        std::function<void()> plant;
        std::string says;
    };
    // clang-format off
    const Case cases[] = {
        {"another account's file, 0600", [&] { std::ofstream(path_) << ""; ::chmod(path_.c_str(), 0600); as_other(path_); },
         at + "a file of " + account_text(OTHER) + ", who could remove it while a unit is being written" + ask_or_restart},
        {"another account's file naming a holder", [&] { std::ofstream(path_) << "1 zemro-fwupdate\n"; as_other(path_); },
         at + "a file of " + account_text(OTHER) + ", who could remove it while a unit is being written" + ask_or_restart},
        {"another account's pipe", [&] { ::mkfifo(path_.c_str(), 0666); as_other(path_); },
         at + "a pipe, not a plain file of its own" + theirs + ask_or_restart},
        {"another account's link", [&] { fs::create_symlink(victim, path_); as_other(path_); },
         at + "a symbolic link, not a plain file of its own" + theirs + ask_or_restart},
        {"the person's own pipe", [&] { ::mkfifo(path_.c_str(), 0666); },
         at + "a pipe, not a plain file of its own. Remove it and try again. Nothing was written."},
        {"a hard link to the person's file", [&] { fs::create_hard_link(victim, path_); },
         at + "a file with more than one name, not a plain file of its own. Remove it and try again. Nothing was written."},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(victim) << "keep me\n";
        c.plant();
        EXPECT_EQ(refusal(), "Could not take the lock that keeps other programs away from the "
                             "unit: " +
                                 c.says);
        std::ifstream in(victim);
        std::string kept;
        std::getline(in, kept);
        EXPECT_EQ(kept, "keep me");
        fs::remove(path_);
        fs::remove(victim);
    }
}

TEST_F(BootloaderLockTest, AFolderThatOthersMayChangeCannotKeepTheLock) {
    ASSERT_EQ(::chmod("/run/lock", 0777), 0);
    const std::string said = refusal();
    ::chmod("/run/lock", 01777);
    EXPECT_EQ(said, "Could not take the lock that keeps other programs away from the unit: the "
                    "folder /run/lock cannot keep it safe, as every account may change it. "
                    "Nothing was written.");
    EXPECT_FALSE(fs::exists(path_));
}

}  // namespace
