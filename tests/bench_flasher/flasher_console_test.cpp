// The bench flasher run in-process on the simulated unit, for the console of a unit that leaves
// commands unanswered: with short reply waits these take a moment instead of the program's full
// waits. And where the device is closed among the console's lines, which only a HID library of
// the test's own can show. Everything else about zemro-isp is tested on the real program.
#include "flasher.h"
#include "flasher_command.h"
#include "open_device.h"

#include "platform_text.h"
#include "program_dirs.h"
#include "sim_bus.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace zemro::bench_flasher;

namespace {

// The command that the recommendation names: on Windows zemro-isp.exe in the folder of the
// running program (this test's, whose path holds no space, so without quotes).
std::string flasher_command() {
#ifdef _WIN32
    return zemro::utf8_from_path(zemro::executable_path().parent_path() / "zemro-isp.exe");
#else
    return "zemro-isp";
#endif
}

class FlasherConsole : public zemro::test::SimBus {
protected:
    void SetUp() override {
        SimBus::SetUp();
        set("ZEMRO_SIM_TIMELINE", "boot@0");
        // 31 bytes of 0xFF and one of 60: they sum to 0x1f1d.
        std::string bytes(31, '\xff');
        bytes.push_back(60);
        image_ = state_.parent_path() / (state_.filename().string() + ".bin");
        std::ofstream(image_, std::ios::binary) << bytes;
    }
    void TearDown() override {
        std::filesystem::remove(image_);
        SimBus::TearDown();
    }

    // Runs zemro-isp with these options on the image; its exit status.
    int run(bool write) {
        FlasherOptions options;
        options.firmware = image_.string();
        options.write = write;
        return run_flasher(options, {.out = out,
                                     .err = err,
                                     .hid_library = [this] { return hid(); },
                                     .waits = {.command_ms = 100, .write_ms = 100}});
    }

    std::filesystem::path image_;
    std::ostringstream out, err;
};

std::string no_answer(const char* code) {
    return std::string("the unit did not answer command ") + code +
           ". It is usually not in upgrade mode - see the front LED.";
}

// The unit block when an identification goes unanswered or reads zero: neither ends the run.
TEST_F(FlasherConsole, UnansweredIdentificationIsShownOrLeftOutAndTheRunGoesOn) {
    struct Case {
        const char* no_reply;
        const char* boot_version;
        std::string unit;
    };
    const Case cases[] = {
        {"0xb1", "0x32",
         "   device id     unavailable (" + no_answer("0xb1") + ")\n   bootloader    0x32\n"},
        {"0xa6", "0x32", "   device id     0x01b46f11\n"},
        {"", "0", "   device id     0x01b46f11\n   bootloader    0x00\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.no_reply);
        set("ZEMRO_SIM_NO_REPLY", c.no_reply);
        set("ZEMRO_SIM_BOOT_VERSION", c.boot_version);
        out.str(""), err.str("");
        EXPECT_EQ(run(false), 0) << err.str();
        EXPECT_EQ(err.str(), "");
        EXPECT_NE(out.str().find("\nopened 0416:3f00\n\nunit\n" + c.unit + "\nDRY RUN."),
                  std::string::npos)
            << out.str();
    }
}

TEST_F(FlasherConsole, UnansweredConnectEndsWithTheErrorAfterAnEmptyLine) {
    set("ZEMRO_SIM_NO_REPLY", "0xae");
    EXPECT_EQ(run(true), 1);
    EXPECT_EQ(err.str(), "\n" + no_answer("0xae") + "\n");
    EXPECT_TRUE(out.str().ends_with("opened 0416:3f00\n")) << out.str();
}

// Both runs say their last lines with the device still open; closing it is the last thing done.
TEST_F(FlasherConsole, LastLinesComeBeforeTheDeviceIsClosed) {
    zemro::test::CountedHid::closing = [this] { out << "(device closed)\n"; };
    EXPECT_EQ(run(false), 0) << err.str();
    EXPECT_TRUE(out.str().ends_with("\nDRY RUN. Connected, read the unit, wrote nothing.\n"
                                    "Add --write to flash. Recommended:\n"
                                    "   " +
                                    flasher_command() + " --firmware " +
                                    zemro::isp::shell_word(image_.string()) +
                                    " --expect-checksum 1f1d --write\n"
                                    "(device closed)\n"))
        << out.str();

    out.str("");
    EXPECT_EQ(run(true), 0) << err.str();
    EXPECT_TRUE(out.str().ends_with("   told the unit to start the new firmware.\n"
                                    "\nPower-cycle it WITHOUT holding the button, and check the "
                                    "version the software reports.\n"
                                    "(device closed)\n"))
        << out.str();
    EXPECT_EQ(zemro::test::CountedHid::closes, 2);
}

// The unit answers the device id only once the wait for it has run out. That late reply is
// dropped before the next command goes out, so the bootloader version is read from its own reply
// and every packet of the write waits for its own (the simulated unit marks any packet sent while
// an earlier reply lay unread as a violation, which the fixture fails on).
TEST_F(FlasherConsole, LateReplyIsDroppedAndEveryLaterPacketWaitsForItsOwn) {
    set("ZEMRO_SIM_LATE_REPLY", "0xb1");
    EXPECT_EQ(run(true), 0) << err.str();
    EXPECT_NE(out.str().find("\nunit\n   device id     unavailable (" + no_answer("0xb1") +
                             ")\n  note: dropped 1 reply that came after its wait had run out\n"
                             "   bootloader    0x32\n"),
              std::string::npos)
        << out.str();
    EXPECT_EQ(read("aprom.bin"), std::string(31, '\xff') + '\x3c');
}

// A watch of a line: the unit that never answers fails once the short wait has run out and, as it
// stays in upgrade mode, is left alone; the next attempt is the next unit to arrive.
TEST_F(FlasherConsole, AWatchLeavesAUnitThatNeverAnswersAloneAndTakesTheNext) {
    set("ZEMRO_SIM_UNITS", "2");
    set("ZEMRO_SIM_UNIT1_NO_REPLY", "0xae");
    set("ZEMRO_SIM_UNIT2_TIMELINE", "none@0,boot@0.6");
    FlasherOptions options;
    options.firmware = image_.string();
    options.write = true;
    options.watch = true;
    options.count = "2";
    EXPECT_EQ(run_flasher(options, {.out = out,
                                    .err = err,
                                    .hid_library = [this] { return hid(); },
                                    .waits = {.command_ms = 100, .write_ms = 100},
                                    .terminal = TerminalSizeFn{}}),
              1);
    EXPECT_EQ(err.str(), "#1 sim:unit1:boot: " + no_answer("0xae") +
                             "\n1 of 2 attempts failed. A unit that failed is taken again once it "
                             "has left the bus and come back in upgrade mode.\n");
    EXPECT_NE(
        out.str().find("\n   1  sim:unit1:boot  -           -           " + no_answer("0xae")),
        std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("\n   2  sim:unit2:boot  0x01b46f11  0x32        written  "),
              std::string::npos)
        << out.str();
    // Its connect, once.
    EXPECT_EQ(read("packets.log").find("cmd=0xae"), read("packets.log").rfind("cmd=0xae"));
    EXPECT_NE(read("packets.log").find("cmd=0xae"), std::string::npos);
    EXPECT_EQ(zemro::test::CountedHid::opens, 2);
}

}  // namespace
