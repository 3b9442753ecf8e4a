// The record of violations, the state shared between processes, and zemro-sim.
#include "sim_library.h"

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <thread>

using namespace simtest;

namespace {

// Runs zemro-sim on the test's state directory, after the shell commands `before`; its standard
// output and exit status (-1 when it did not exit).
std::pair<std::string, int> zemro_sim(const std::filesystem::path& state, const std::string& args,
                                      const std::string& before = "") {
    std::string command = before + "exec '" + ZEMRO_SIM_EXE + "' '" + state.string() + "' " + args;
    std::FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    int status = pclose(pipe);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

class State : public SimUnitTest {
protected:
    void SetUp() override {
        SimUnitTest::SetUp();
        setenv("ZEMRO_SIM_TIMELINE", "boot@0", 1);
    }
};

TEST_F(State, ACommandOffTheAllowListIsRecordedLoudly) {
    Device boot(*lib_, 0x0416, 0x3F00);
    testing::internal::CaptureStderr();
    boot.write(report(packet(0xA3, 1)));  // erase everything
    std::string shouted = testing::internal::GetCapturedStderr();
    EXPECT_NE(shouted.find("SIMULATED UNIT VIOLATION: command 0xa3"), std::string::npos) << shouted;
    auto record = read_text(state_file("violations.log"));
    ASSERT_TRUE(record);
    EXPECT_NE(record->find("command 0xa3 (packet number 1) is not on the allow list"),
              std::string::npos);
}

TEST_F(State, AWritePastTheEndOfApromIsRecordedAndNotStored) {
    setenv("ZEMRO_SIM_APROM_SIZE", "1024", 1);
    Device boot(*lib_, 0x0416, 0x3F00);
    Bytes payload = le32(1000);
    Bytes total = le32(100);
    payload.insert(payload.end(), total.begin(), total.end());
    payload.resize(56, 0xEE);
    testing::internal::CaptureStderr();
    boot.write(report(packet(0xA0, 1, payload)));
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(boot.read(500).has_value());  // still answered
    EXPECT_NE(read_text(state_file("violations.log")).value_or("").find("past the end of APROM"),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(state_file("aprom.bin")));

    // A write that just fits is no violation.
    std::filesystem::remove(state_file("violations.log"));
    write_image(boot, image_with_version("1.0.0", 1024));
    EXPECT_FALSE(std::filesystem::exists(state_file("violations.log")));
}

// Files larger than `bytes` cannot be written from now on (in this process): writes past the
// limit fail with EFBIG instead of raising SIGXFSZ.
void limit_file_size(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
}

// A state file or record that cannot be written ends the unit's process with a message naming
// it, and whatever stood in place before is left as it was: a failed write must never pass for a
// clean run or leave a half-written state behind.
TEST_F(State, AFailedStateWriteEndsTheProcessLoudlyAndKeepsTheOldFile) {
    struct Case {
        const char* name;
        const char* file;                  // the file named in the message
        std::function<void()> prepare;     // in the test, before the doomed process
        std::function<void(Device&)> act;  // in the doomed process
    };
    const Case cases[] = {
        {"a violation whose record cannot be written", "violations.log",
         [this] { std::filesystem::create_directory(state_file("violations.log")); },
         [](Device& boot) { boot.write(report(packet(0xA3, 1))); }},
        {"an APROM that cannot be written whole", "aprom.bin",
         [this] {
             Device boot(*lib_, 0x0416, 0x3F00);
             write_image(boot, image_with_version("1.0.0", 100));
         },
         [this](Device& boot) {
             limit_file_size(1500);  // above what packets.log holds by then
             write_image(boot, image_with_version("2.0.0", 2000));
         }},
    };
    GTEST_FLAG_SET(death_test_style, "fast");  // the doomed process must share the state directory
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(state_);
        std::filesystem::create_directories(state_);
        lib_->ids();  // marks the first use, so that later writes are the ones under test
        c.prepare();
        const auto aprom_before = read_text(state_file("aprom.bin"));
        const auto timeline_before = read_text(state_file("timeline"));
        EXPECT_DEATH(
            {
                Device boot(*lib_, 0x0416, 0x3F00);
                c.act(boot);
            },
            std::string("SIMULATED UNIT FAILURE: could not write .*") + c.file);
        EXPECT_EQ(read_text(state_file("aprom.bin")), aprom_before);
        EXPECT_EQ(read_text(state_file("timeline")), timeline_before);
        for (const auto& entry : std::filesystem::directory_iterator(state_))
            EXPECT_EQ(entry.path().string().find(".tmp."), std::string::npos) << entry.path();
    }
}

// The same for a state file that is replaced whole: zemro-sim, unable to write any file, stops
// with the message and leaves the timeline it could not replace as it was.
TEST_F(State, AStateFileThatCannotBeWrittenIsNotPutInPlace) {
    ASSERT_EQ(zemro_sim(state_, "unplug").second, 0);
    const auto timeline_before = read_text(state_file("timeline"));
    ASSERT_TRUE(timeline_before);
    // A file size limit of 0 fails every write; SIGXFSZ ignored turns that into EFBIG.
    auto [out, code] = zemro_sim(state_, "upgrade-mode 2>&1", "trap '' XFSZ; ulimit -f 0; ");
    EXPECT_NE(code, 0);
    EXPECT_NE(
        out.find("SIMULATED UNIT FAILURE: could not write " + state_file("timeline").string()),
        std::string::npos)
        << out;
    EXPECT_EQ(read_text(state_file("timeline")), timeline_before);
    for (const auto& entry : std::filesystem::directory_iterator(state_))
        EXPECT_EQ(entry.path().string().find(".tmp."), std::string::npos) << entry.path();
}

// Two copies of the library in one process share nothing but the state directory, as two
// programs do: one writes and restarts the unit, the other confirms.
TEST_F(State, WhatOneProcessWritesTheNextOneSees) {
    setenv("ZEMRO_SIM_RESTART_MS", "0", 1);
    Bytes image = image_with_version("3.1.4", 700);
    {
        Device boot(*lib_, 0x0416, 0x3F00);
        std::uint32_t next = write_image(boot, image);
        boot.write(report(packet(0xAB, next)));
    }
    lib_.emplace(SIMUNIT_LIBUSB);
    EXPECT_EQ(lib_->ids(), std::vector<std::string>{"04d8:00cd"});
    EXPECT_EQ(query_version(), "3.1.4");
}

TEST_F(State, ZemroSimSteersAndReportsTheUnit) {
    setenv("ZEMRO_SIM_TIMELINE", "app@0", 1);
    setenv("ZEMRO_SIM_EXTRA_DEVICES", "", 1);
    auto [before, code] = zemro_sim(state_, "status");
    EXPECT_EQ(code, 0);
    EXPECT_NE(before.find("On the bus now: the running firmware"), std::string::npos) << before;
    EXPECT_NE(before.find("never written; the running firmware reports 1.1.16"), std::string::npos);
    EXPECT_NE(before.find("Violations: none."), std::string::npos);

    EXPECT_EQ(zemro_sim(state_, "upgrade-mode").second, 0);
    EXPECT_EQ(lib_->ids(), std::vector<std::string>{"0416:3f00"});
    {
        Device boot(*lib_, 0x0416, 0x3F00);
        write_image(boot, image_with_version("1.2.0", 300));
        testing::internal::CaptureStderr();
        boot.write(report(packet(0xA3, 99)));
        testing::internal::GetCapturedStderr();
    }
    auto [after, code2] = zemro_sim(state_, "status");
    EXPECT_NE(after.find("the bootloader (upgrade mode)"), std::string::npos) << after;
    EXPECT_NE(after.find("APROM: 300 bytes, carrying firmware 1.2.0."), std::string::npos);
    EXPECT_NE(after.find("VIOLATIONS:\ncommand 0xa3"), std::string::npos);

    EXPECT_EQ(zemro_sim(state_, "unplug").second, 0);
    EXPECT_TRUE(lib_->ids().empty());
    EXPECT_EQ(zemro_sim(state_, "run").second, 0);
    EXPECT_EQ(lib_->ids(), std::vector<std::string>{"04d8:00cd"});

    EXPECT_EQ(zemro_sim(state_, "reset").second, 0);
    for (const char* name : {"aprom.bin", "violations.log", "packets.log", "timeline", "start"})
        EXPECT_FALSE(std::filesystem::exists(state_file(name))) << name;

    EXPECT_NE(zemro_sim(state_, "").second, 0);  // a subcommand is required
}

// A state folder that does not exist (a demo that has ended) holds no unit that any program
// sees: every command refuses it by name and makes nothing.
TEST_F(State, ZemroSimRefusesAStateFolderThatDoesNotExist) {
    const std::filesystem::path gone = state_ / "ended";
    for (const char* command : {"status", "upgrade-mode", "run", "unplug", "reset"}) {
        SCOPED_TRACE(command);
        auto [out, code] = zemro_sim(gone, std::string(command) + " 2>&1");
        EXPECT_EQ(code, 1);
        EXPECT_EQ(out, "There is no state folder " + gone.string() +
                           ". Name the folder that ZEMRO_SIM_STATE gives the program that uses "
                           "the simulated unit (make demo prints its own).\n");
        EXPECT_FALSE(std::filesystem::exists(gone));
    }
}

}  // namespace
