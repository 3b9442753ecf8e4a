// The machine-wide bootloader lock on Linux, in-process: a second holder is refused with the
// first's name and process id, the lock file is one every user can take, and a file planted in its
// place is refused rather than followed. (Two programs, and a killed holder, are tested with the
// real zemro-isp on the simulated unit.)
#include "bootloader_lock.h"

#include "program_dirs.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace fs = std::filesystem;
using namespace zemro::isp;

namespace {

// A lock of this test's own, named in the environment for the test's length.
class BootloaderLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* before = std::getenv(LOCK_NAME_VARIABLE);
        saved_ = before ? std::optional<std::string>(before) : std::nullopt;
        name_ = "zemro-locktest-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ::setenv(LOCK_NAME_VARIABLE, name_.c_str(), 1);
        path_ = bootloader_lock_place();
        fs::remove(path_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove(path_, ec);
        if (saved_)
            ::setenv(LOCK_NAME_VARIABLE, saved_->c_str(), 1);
        else
            ::unsetenv(LOCK_NAME_VARIABLE);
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

    std::optional<std::string> saved_;
    std::string name_;
    fs::path path_;
};

TEST_F(BootloaderLockTest, ASecondHolderIsRefusedWithTheFirstsNameUntilItLetsGo) {
    EXPECT_EQ(path_.parent_path(), fs::is_directory("/run/lock") ? "/run/lock" : "/tmp");
    {
        BootloaderLock first;
        try {
            BootloaderLock second;
            ADD_FAILURE() << "the lock was taken twice";
        } catch (const BootloaderBusy& e) {
            EXPECT_EQ(e.what(), lock_busy_text(zemro::executable_path().filename().string() +
                                               " (process " + std::to_string(::getpid()) + ")"));
        }
        // Refused twice: a refused program leaves the holder's name as it was.
        EXPECT_NE(refusal().find("(process " + std::to_string(::getpid()) + ")"),
                  std::string::npos);
    }
    EXPECT_EQ(refusal(), "");
    // Every user may take it later, whatever this process's umask, and no stale name stays.
    struct stat st {};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u);
    EXPECT_EQ(st.st_size, 0);
}

// Whatever stands at the lock's path but is not its plain file is refused with a reason, and
// nothing behind it is touched.
TEST_F(BootloaderLockTest, APlantedLinkPipeOrHardLinkIsRefusedNotFollowed) {
    // Beside the lock, so that a hard link to it can be made.
    const fs::path victim = path_.parent_path() / (name_ + ".victim");
    struct Case {
        const char* what;
        void (*plant)(const fs::path& at, const fs::path& victim);
        const char* says;
    };
    const Case cases[] = {
        {"symbolic link", [](const fs::path& at, const fs::path& v) { fs::create_symlink(v, at); },
         "is a symbolic link, which the lock never follows"},
        {"pipe", [](const fs::path& at, const fs::path&) { ::mkfifo(at.c_str(), 0666); },
         "is not a plain file of its own"},
        {"hard link", [](const fs::path& at, const fs::path& v) { fs::create_hard_link(v, at); },
         "is not a plain file of its own"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(victim) << "keep me\n";
        fs::remove(path_);
        c.plant(path_, victim);
        const std::string said = refusal();
        EXPECT_NE(said.find(path_.string() + " " + c.says), std::string::npos) << said;
        EXPECT_TRUE(said.ends_with("Nothing was written.")) << said;
        std::ifstream in(victim);
        std::string kept;
        std::getline(in, kept);
        EXPECT_EQ(kept, "keep me");
        fs::remove(path_);
        fs::remove(victim);
    }
}

TEST_F(BootloaderLockTest, ANameThatCouldLeaveTheLockFolderIsRefused) {
    for (const char* name : {"../etc/x", "a/b", "..", "a b"}) {
        SCOPED_TRACE(name);
        ::setenv(LOCK_NAME_VARIABLE, name, 1);
        EXPECT_EQ(refusal(), std::string(LOCK_NAME_VARIABLE) + " is set to \"" + name +
                                 "\", which is not a lock name: use letters, digits, '.', '-' "
                                 "and '_' only. Nothing was written.");
    }
    ::setenv(LOCK_NAME_VARIABLE, "", 1);
    EXPECT_EQ(bootloader_lock_name(), DEFAULT_LOCK_NAME);
}

}  // namespace
