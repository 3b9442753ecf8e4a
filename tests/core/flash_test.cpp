// The updater's lines around the write sequence, on the simulated unit: a full write, a dry run,
// and an identification that goes unanswered, which ends the updater's sequence before the
// identity line; and the bootloader lock against the bench flasher run as a program beside it.
// The sequence itself (its order, faults and handle) is tested with the link.
#include "flash.h"

#include "bootloader_lock.h"
#include "built_file.h"
#include "flow_fakes.h"
#include "program_dirs.h"
#include "run_program.h"
#include "sim_bus.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

using namespace zemro::update;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using zemro::isp::ISPError;

namespace {

class Flash : public zemro::test::SimBus {
protected:
    void SetUp() override {
        SimBus::SetUp();
        set("ZEMRO_SIM_TIMELINE", "boot@0");
        // The log shows where the handle is closed among its lines.
        zemro::test::CountedHid::closing = [this] { log_.push_back("(device closed)"); };
    }

    // Each packet of the write takes `packet_time` on the test's clock.
    bool run(std::size_t size, bool dry_run = false, zemro::Seconds packet_time = {}) {
        const std::vector<std::uint8_t> image(size, 0x5A);
        return flash(
            hid(), image, [this](const std::string& l) { log_.push_back(l); },
            [this, packet_time](std::size_t done, std::size_t total) {
                progress_.emplace_back(done, total);
                clock_.sleep(packet_time);
            },
            dry_run, {.command_ms = 100, .write_ms = 100}, clock_);
    }

    zemro::update::testing::FakeClock clock_;
    std::vector<std::string> log_;
    std::vector<std::pair<std::size_t, std::size_t>> progress_;
};

// A write of 30.06 seconds on the clock is said with one decimal: 30.1 s.
TEST_F(Flash, FullWriteLogsEachStepInOrder) {
    EXPECT_TRUE(run(3001, false, zemro::Seconds(30.06 / 54)));  // 54 packets
    EXPECT_THAT(log_, ElementsAre("opened 0416:3f00", "connecting to the bootloader",
                                  "device id 0x01B46F11, bootloader 0x32", "writing 3001 bytes",
                                  "written in 30.1 s", "told the unit to start the new firmware",
                                  "(device closed)"));
    ASSERT_EQ(progress_.size(), 54u);
    EXPECT_EQ(progress_.back(), std::make_pair(std::size_t{3001}, std::size_t{3001}));
}

// The dry run's last line comes while the device is still open, before it is closed.
TEST_F(Flash, DryRunStopsAfterTheIdentityLineInUpperCaseHex) {
    set("ZEMRO_SIM_DEVICE_ID", "0x00abcdef");
    set("ZEMRO_SIM_BOOT_VERSION", "0x0a");
    EXPECT_FALSE(run(3001, true));
    EXPECT_THAT(log_,
                ElementsAre("opened 0416:3f00", "connecting to the bootloader",
                            "device id 0x00ABCDEF, bootloader 0x0A",
                            "DRY RUN - stopping here. Nothing was written.", "(device closed)"));
    EXPECT_TRUE(progress_.empty());
}

TEST_F(Flash, UnansweredIdentificationEndsTheSequenceBeforeTheIdentityLine) {
    for (const char* code : {"0xb1", "0xa6"}) {
        SCOPED_TRACE(code);
        set("ZEMRO_SIM_NO_REPLY", code);
        log_.clear();
        EXPECT_THROW(run(3001), ISPError);
        EXPECT_THAT(log_, Contains("connecting to the bootloader"));
        EXPECT_THAT(log_, Not(Contains(HasSubstr("device id"))));
        EXPECT_THAT(log_, Not(Contains(HasSubstr("writing"))));
    }
}

// The updater and the bench flasher never talk to bootloaders at the same time: whichever came
// first keeps the other away, and the other names it. The bench flasher runs as its own program
// on the same simulated unit and the same lock (both inherited from this test's environment).
class FlashBesideTheBenchFlasher : public Flash {
protected:
    std::filesystem::path image_file(std::size_t size) {
        const auto path = state_.parent_path() / (state_.filename().string() + ".bin");
        std::ofstream(path, std::ios::binary) << std::string(size, '\x5a');
        return path;
    }
    static std::string program_name() {
        return std::filesystem::path(ZEMRO_ISP_EXE).filename().string();
    }
    std::size_t packets_received() const {
        const std::string log = read("packets.log");
        return static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n'));
    }
};

TEST_F(FlashBesideTheBenchFlasher, TheBenchFlasherIsRefusedWhileTheUpdaterWrites) {
    const auto file = image_file(20);
    std::optional<Finished> second;
    // The bench flasher starts while the updater is mid-write, holding the lock.
    EXPECT_TRUE(flash(
        hid(), std::vector<std::uint8_t>(3001, 0x5A), [](const std::string&) {},
        [&](std::size_t, std::size_t) {
            if (!second)
                second = run_program(zemro::test::built_file(ZEMRO_ISP_EXE),
                                     {"--firmware", file.string(), "--write"}, {});
        },
        false, {.command_ms = 100, .write_ms = 100}, clock_));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status, 1) << second->out;
    const std::string me = zemro::executable_path().filename().string();
    EXPECT_NE(second->err.find("Another program is using a unit in upgrade mode: " + me +
                               " (process " + std::to_string(getpid()) + ")."),
              std::string::npos)
        << second->err;
    // It never opened the unit: every packet the unit saw is the updater's 4 + 54 + 1.
    EXPECT_EQ(second->out.find("opened"), std::string::npos) << second->out;
    EXPECT_EQ(packets_received(), 59u);
    std::filesystem::remove(file);
}

TEST_F(FlashBesideTheBenchFlasher, TheUpdaterIsRefusedWhileTheBenchFlasherWrites) {
    const std::size_t size = 4000;
    const auto file = image_file(size);
    // The simulated unit pauses the bench flasher's write at its sixth packet, where it holds
    // the lock; wait until it stands there, bounded, should it never start.
    Started first = start_program(zemro::test::built_file(ZEMRO_ISP_EXE),
                                  {"--firmware", file.string(), "--write"},
                                  {{"ZEMRO_SIM_PAUSE_AT_PACKET", "6"}});
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(state_ / "paused") &&
           std::chrono::steady_clock::now() < limit &&
           !ended_within(first, std::chrono::milliseconds(20))) {
    }
    ASSERT_TRUE(std::filesystem::exists(state_ / "paused"))
        << "the bench flasher did not reach its sixth packet within 30 s";

    try {
        run(3001);
        ADD_FAILURE() << "the updater wrote beside the bench flasher";
    } catch (const zemro::isp::BootloaderBusy& e) {
        EXPECT_NE(std::string(e.what()).find(program_name() + " (process " +
                                             std::to_string(first.pid) + ")"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(log_.empty()) << "the updater opened the unit: " << log_.front();

    std::ofstream(state_ / "go-on") << "\n";  // the paused write goes on
    const Finished f = finish(first);
    EXPECT_EQ(f.status, 0) << f.err;
    // The bench flasher's write is whole: nothing of the updater's got in.
    EXPECT_EQ(read("aprom.bin"), std::string(size, '\x5a'));
    std::filesystem::remove(file);
}

}  // namespace
