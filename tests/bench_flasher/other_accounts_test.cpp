// zemro-isp beside another account of the same machine. The image it takes when none is named,
// the newest in vendor/firmware, comes only from a folder and a file that no other account can
// change; and the bootloader lock that another account planted or holds is refused with the truth.
// The real program runs as the person (PERSON, through setpriv) on the simulated unit, with files
// that root, the person and another account (OTHER, also through setpriv) put there, in the test
// program's own /run/lock. And whatever it prints of a file name or a failure is cleaned.
#include "accounts.h"
#include "built_file.h"
#include "run_program.h"
#include "sim_env.h"
#include "test_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>

namespace fs = std::filesystem;
using namespace zemro::test;

namespace {

const char* const NO_IMAGE = "no firmware image. Put one in vendor/firmware or pass --firmware.\n";

class BesideAnotherAccount : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fresh_test_dir("zemro-default-image");
        // A copy outside the build tree takes ROOT from where it lies: dir/prefix.
        fs::create_directories(dir / "prefix" / "bin");
        exe = dir / "prefix" / "bin" / "zemro-isp";
        fs::copy_file(built_file(ZEMRO_ISP_EXE), exe);
        images = dir / "prefix" / "vendor" / "firmware";
        fs::create_directories(images);
        env = sim_unit_env(dir / "state");
        env["LD_LIBRARY_PATH"] = ZEMRO_SIMUNIT_DIR;
        env["ZEMRO_SIM_TIMELINE"] = "boot@0";
        env["ZEMRO_HIDAPI"] = std::nullopt;
    }
    void TearDown() override {
        fs::remove_all(dir);
        // The person's run made the lock file theirs, which a later run as root would refuse.
        if (private_run_lock()) fs::remove("/run/lock/zemro-bootloader.lock");
    }

    // An image of 32 bytes summing to 0x1f1d, `age` seconds old, made by `owner`.
    fs::path put(const std::string& name, int age, uid_t owner) {
        const fs::path p = images / name;
        std::string bytes(31, '\xFF');
        bytes.push_back(60);
        std::ofstream(p, std::ios::binary) << bytes;
        fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::seconds(age));
        EXPECT_EQ(::chown(p.c_str(), owner, owner), 0);
        return p;
    }

    // The person's run, in a tree that is the person's: the program, the unit's state and the
    // folders above the images.
    Finished run_as_person() {
        fs::create_directories(dir / "state");
        for (const fs::path& p : {dir, dir / "prefix", dir / "prefix" / "bin", exe,
                                  dir / "prefix" / "vendor", dir / "state"})
            EXPECT_EQ(::chown(p.c_str(), PERSON, PERSON), 0);
        return run_program(SETPRIV, as_account(PERSON, exe), env);
    }

    fs::path dir, exe, images;
    std::map<std::string, std::optional<std::string>> env;
};

TEST_F(BesideAnotherAccount, TheNewestImageThatNoOtherAccountCanChangeIsTaken) {
    ZEMRO_SKIP_UNLESS_ROOT();
    const std::string theirs = " belongs to " + account_text(OTHER) + ", not to you or to root.";
    // root's folder with root's image; then the person's own folder and image.
    put("root.bin", 30, 0);
    Finished f = run_as_person();
    EXPECT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(f.err, "");
    EXPECT_TRUE(f.out.starts_with("firmware\n   file      root.bin\n")) << f.out;

    ASSERT_EQ(::chown(images.c_str(), PERSON, PERSON), 0);
    put("own.bin", 20, PERSON);
    f = run_as_person();
    EXPECT_TRUE(f.out.starts_with("firmware\n   file      own.bin\n")) << f.out;

    // A shared drop folder (root's, sticky): another account adds a newer image of its own.
    ASSERT_EQ(::chown(images.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(images.c_str(), 01777), 0);
    const fs::path planted_source = put("planted.source", 0, OTHER);
    const Finished planted =
        run_program(SETPRIV,
                    as_account(OTHER, "/bin/cp",
                               {"--preserve=timestamps", planted_source.string(),
                                (images / "zemro-1.1.17.bin").string()}),
                    {});
    ASSERT_EQ(planted.status, 0) << planted.err;
    f = run_as_person();
    EXPECT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(f.err,
              "passed over " + (images / "zemro-1.1.17.bin").string() + ": it" + theirs + "\n");
    EXPECT_TRUE(f.out.starts_with("firmware\n   file      own.bin\n")) << f.out;

    // The folder handed to another account: nothing in it counts, and nothing is written.
    ASSERT_EQ(::chown(images.c_str(), OTHER, OTHER), 0);
    ASSERT_EQ(::chmod(images.c_str(), 0755), 0);
    fs::remove(dir / "state" / "packets.log");
    f = run_as_person();
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.out, "");
    EXPECT_EQ(f.err, "passed over " + images.string() + ": it" + theirs + "\n" + NO_IMAGE);
    EXPECT_FALSE(fs::exists(dir / "state" / "packets.log"));
}

// What another account put at the lock's place, or a lock it holds, never lets the person's run
// write; the message tells what stands there and who holds it.
TEST_F(BesideAnotherAccount, TheLockThatAnotherAccountPlantedOrHoldsIsRefusedWithTheTruth) {
    ZEMRO_SKIP_UNLESS_PRIVATE_RUN_LOCK();
    const fs::path lock = "/run/lock/zemro-bootloader.lock";
    put("own.bin", 0, 0);
    const Finished planted = run_program(
        SETPRIV, as_account(OTHER, "/usr/bin/mkfifo", {"-m", "0666", lock.string()}), {});
    ASSERT_EQ(planted.status, 0) << planted.err;
    Finished f = run_as_person();
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(
        f.err,
        "\nCould not take the lock that keeps other programs away from the unit: " + lock.string() +
            " is a pipe, not a plain file of its own, and belongs to " + account_text(OTHER) +
            ". Ask the administrator to remove it, or restart the computer, which "
            "empties /run/lock. Installed with its package, the lock file is root's "
            "from every start. Nothing was written.\n");
    EXPECT_FALSE(fs::exists(dir / "state" / "packets.log"));
    fs::remove(lock);

    // As the package leaves it, root's, with an earlier version's holder text in it: another
    // account may only hold it, and is named as the kernel knows it.
    std::ofstream(lock) << "1 zemro-fwupdate\n";
    ASSERT_EQ(::chmod(lock.c_str(), 0644), 0);
    Started holder = start_program(
        SETPRIV, as_account(OTHER, "/usr/bin/flock", {"-n", "-F", lock.string(), "sleep", "600"}),
        {});
    const bool held = holds_a_flock(holder.pid, "sleep");
    f = run_as_person();
    ::kill(holder.pid, SIGTERM);
    finish(holder);
    ASSERT_TRUE(held) << "the other account's holder never took the lock within 20 s";
    EXPECT_EQ(f.status, 1);
    EXPECT_TRUE(
        f.err.starts_with("\nAnother program is using a unit in upgrade mode: sleep (process " +
                          std::to_string(holder.pid) + ", " + account_text(OTHER) + ")."))
        << f.err;
    EXPECT_FALSE(fs::exists(dir / "state" / "packets.log"));
}

// A name made to move the cursor and recolour the console is shown as what it is, and so is a
// failure that quotes one.
TEST_F(BesideAnotherAccount, FileNamesAndFailuresAreShownWithTheirControlCharactersReplaced) {
    put("x\x1b[2K\x1b[1A\x1b[32mzemro-1.1.17.bin", 0, ::geteuid());
    Finished f = run_program(exe, {}, env);
    EXPECT_EQ(f.status, 0) << f.err;
    EXPECT_TRUE(
        f.out.starts_with("firmware\n   file      x\uFFFD[2K\uFFFD[1A\uFFFD[32mzemro-1.1.17.bin\n"))
        << f.out;

    env["ZEMRO_HIDAPI"] = "/nonexistent/\x1b[2Jlibhidapi.so";
    f = run_program(exe, {}, env);
    EXPECT_EQ(f.status, 1);
    EXPECT_NE(f.err.find("/nonexistent/\uFFFD[2Jlibhidapi.so"), std::string::npos) << f.err;
    EXPECT_EQ(f.err.find('\x1b'), std::string::npos) << f.err;
}

}  // namespace
