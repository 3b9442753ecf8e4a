// The updater's lines around the write sequence, on the simulated unit: a full write, a dry run,
// and an identification that goes unanswered, which ends the updater's sequence before the
// identity line. The sequence itself (its order, faults and handle) is tested with the link.
#include "flash.h"

#include "flow_fakes.h"
#include "sim_bus.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

}  // namespace
