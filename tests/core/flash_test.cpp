// The flash sequence on the simulated unit: a full write, a dry run, the failures before and
// during the write, and the handle closed on every way out.
#include "flash.h"
#include "probes.h"

#include "sim_bus.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace zemro::update;
using zemro::isp::ISPError;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

namespace {

// An image that carries its version, 3001 bytes so that its last packet is a short one.
std::vector<std::uint8_t> image_of(const std::string& version, std::size_t size = 3001) {
    std::vector<std::uint8_t> image(size);
    for (std::size_t i = 0; i < size; ++i) image[i] = static_cast<std::uint8_t>(i * 7 + 3);
    const std::string marker = "ZEMROFW:" + version;
    std::copy(marker.begin(), marker.end(), image.begin() + 400);
    image[400 + marker.size()] = 0;
    return image;
}

class Flash : public zemro::test::SimBus {
protected:
    void SetUp() override {
        SimBus::SetUp();
        set("ZEMRO_SIM_TIMELINE", "boot@0");
        set("ZEMRO_SIM_RESTART_MS", "50");
    }

    bool run(const std::vector<std::uint8_t>& image, bool dry_run = false) {
        return flash(
            hid(), image, [this](const std::string& l) { log_.push_back(l); },
            [this](std::size_t done, std::size_t total) { progress_.emplace_back(done, total); },
            dry_run);
    }
    std::string error_of(const std::vector<std::uint8_t>& image, bool dry_run = false) {
        try {
            run(image, dry_run);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "(no error)";
    }
    bool sent_write() const { return read("packets.log").find("cmd=0xa0 ") != std::string::npos; }

    std::vector<std::string> log_;
    std::vector<std::pair<std::size_t, std::size_t>> progress_;
};

TEST_F(Flash, FullWritePutsTheImageIntoApromAndStartsIt) {
    const auto image = image_of("1.2.0");
    EXPECT_TRUE(run(image));

    EXPECT_THAT(log_, ElementsAre("opened 0416:3f00", "connecting to the bootloader",
                                  "device id 0x01B46F11, bootloader 0x32", "writing 3001 bytes",
                                  MatchesRegex(R"(written in [0-9]+\.[0-9] s)"),
                                  "told the unit to start the new firmware"));
    const std::string aprom = read("aprom.bin");
    ASSERT_GE(aprom.size(), image.size());
    EXPECT_TRUE(std::equal(image.begin(), image.end(),
                           reinterpret_cast<const std::uint8_t*>(aprom.data())));
    ASSERT_FALSE(progress_.empty());
    EXPECT_EQ(progress_.back(), std::make_pair(image.size(), image.size()));
    EXPECT_EQ(zemro::test::CountedHid::opens, 1);

    // The unit restarts into what was written and reports its version.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!present() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(in_upgrade_mode());
    EXPECT_EQ(running_version(), "1.2.0");
}

TEST_F(Flash, IdentityLineUsesUpperCaseHex) {
    set("ZEMRO_SIM_DEVICE_ID", "0x00abcdef");
    set("ZEMRO_SIM_BOOT_VERSION", "0x0a");
    EXPECT_FALSE(run(image_of("1.0.0"), true));
    EXPECT_THAT(log_, Contains("device id 0x00ABCDEF, bootloader 0x0A"));
}

TEST_F(Flash, DryRunStopsBeforeAnyWrite) {
    EXPECT_FALSE(run(image_of("1.2.0"), true));
    EXPECT_THAT(log_, ElementsAre("opened 0416:3f00", "connecting to the bootloader",
                                  "device id 0x01B46F11, bootloader 0x32",
                                  "DRY RUN - stopping here. Nothing was written."));
    EXPECT_FALSE(sent_write());
    EXPECT_FALSE(std::filesystem::exists(state_ / "restart"));
    EXPECT_TRUE(progress_.empty());
    EXPECT_EQ(zemro::test::CountedHid::opens, 1);
}

TEST_F(Flash, NoAnswerToTheBootloaderVersionEndsBeforeTheIdentityLine) {
    set("ZEMRO_SIM_NO_REPLY", "0xa6");
    EXPECT_NE(error_of(image_of("1.2.0")), "(no error)");
    EXPECT_THAT(log_, Contains("connecting to the bootloader"));
    EXPECT_THAT(log_, Not(Contains(HasSubstr("device id"))));
    EXPECT_FALSE(sent_write());
    EXPECT_EQ(zemro::test::CountedHid::opens, 1);
}

TEST_F(Flash, NoBootloaderGivesTheRecoveryTextAndTheListing) {
    set("ZEMRO_SIM_TIMELINE", "app@0");
    set("ZEMRO_SIM_EXTRA_DEVICES", "046d:c077:Logitech:USB Optical Mouse");
    const std::string error = error_of(image_of("1.2.0"));
    EXPECT_THAT(error, HasSubstr("could not open the ISP device"));
    EXPECT_THROW(run(image_of("1.2.0")), ISPError);
    EXPECT_THAT(log_, Contains("no device at 0416:3f00. Every HID device currently attached:"));
    EXPECT_THAT(log_, Contains(HasSubstr("Logitech")));
    EXPECT_THAT(log_, Not(Contains("connecting to the bootloader")));
    EXPECT_EQ(zemro::test::CountedHid::opens, 0);
}

TEST_F(Flash, UnitLeavingDuringTheWriteFailsWithTheHandleClosed) {
    // (A packet left unanswered fails the same way, only after the write's long time-out.)
    set("ZEMRO_SIM_VANISH_AT_PACKET", "5");
    EXPECT_THAT(error_of(image_of("1.2.0")), HasSubstr("left"));
    EXPECT_THAT(log_, Contains("writing 3001 bytes"));
    EXPECT_THAT(log_, Not(Contains("told the unit to start the new firmware")));
    EXPECT_EQ(progress_.size(), 4u);  // the four packets answered before the unit left
    EXPECT_EQ(zemro::test::CountedHid::opens, 1);
    EXPECT_EQ(zemro::test::CountedHid::closes, 1);
    EXPECT_FALSE(std::filesystem::exists(state_ / "restart"));
}

}  // namespace
