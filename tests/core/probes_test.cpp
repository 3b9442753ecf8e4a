// The probes of the bus and the version query, run on the simulated unit.
#include "probes.h"

#include "sim_bus.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zemro::update;
using ::testing::ElementsAre;
using ::testing::StartsWith;

namespace {

class Probes : public zemro::test::SimBus {
protected:
    // The query with short reads, so that the tests that wait for nothing stay quick.
    std::string version(int reads = 8, int read_ms = 800) {
        return running_version(hid(), [this](const std::string& l) { log_.push_back(l); }, reads,
                               read_ms);
    }
    std::vector<std::string> log_;
};

TEST_F(Probes, PresenceFollowsWhoIsOnTheBus) {
    struct Case {
        const char* timeline;
        const char* extra;
        bool app, boot;
    };
    const Case cases[] = {
        {"app@0", "", true, false},
        {"boot@0", "", false, true},
        {"none@0", "", false, false},
        // Devices that share one of the ids only, listed before the unit or instead of it.
        {"none@0", "04d8:0001:Microchip:Other;0416:0001:Nuvoton:Other", false, false},
        {"boot@0", "04d8:0001:-:-;1234:00cd::", false, true},
        {"app@0", "0416:3f01:x:y", true, false},
    };
    for (const auto& c : cases) {
        set("ZEMRO_SIM_TIMELINE", c.timeline);
        set("ZEMRO_SIM_EXTRA_DEVICES", c.extra);
        EXPECT_EQ(present(), c.app) << c.timeline << " " << c.extra;
        EXPECT_EQ(in_upgrade_mode(), c.boot) << c.timeline << " " << c.extra;
    }
    EXPECT_EQ(zemro::test::CountedHid::opens, 0);
}

TEST_F(Probes, VersionIsReadPastTheStreamedReports) {
    set("ZEMRO_SIM_APP_VERSION", "1.1.13");
    set("ZEMRO_SIM_APP_STREAM_MS", "10");
    EXPECT_EQ(version(), "1.1.13");
    EXPECT_TRUE(log_.empty());
    EXPECT_EQ(zemro::test::CountedHid::opens, 1);
}

TEST_F(Probes, VersionFromTheImageInAprom) {
    // What the unit reports after a write: the marker of the image it holds.
    std::filesystem::create_directories(state_);
    std::ofstream(state_ / "aprom.bin", std::ios::binary) << std::string(100, '\xFF')
                                                          << "ZEMROFW:2.0.7" << std::string(9, '\0');
    EXPECT_EQ(version(), "2.0.7");
}

TEST_F(Probes, SilentFirmwareGivesNothingAndLogsNothing) {
    set("ZEMRO_SIM_APP_SILENT", "1");
    set("ZEMRO_SIM_APP_STREAM_MS", "20");
    EXPECT_EQ(version(8, 60), "");
    EXPECT_TRUE(log_.empty());
}

TEST_F(Probes, TroubleGivesNothingAndOneLogLine) {
    struct Case {
        const char* name;
        const char* value;
    };
    const Case cases[] = {
        {"ZEMRO_SIM_TIMELINE", "boot@0"},                // only the bootloader: the open fails
        {"ZEMRO_SIM_OPEN_FAILS", "app"},                 // held by another program
        {"ZEMRO_SIM_APP_VANISH_AFTER_QUERY", "1"},       // leaves the bus during the query
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set(c.name, c.value);
        log_.clear();
        EXPECT_EQ(version(), "");
        ASSERT_EQ(log_.size(), 1u);
        EXPECT_THAT(log_[0], StartsWith("  could not read the running version: "));
        EXPECT_GT(log_[0].size(), std::string("  could not read the running version: ").size());
        unsetenv(c.name);
    }
}

TEST_F(Probes, ThrowingLogCallbackDoesNotEscape) {
    set("ZEMRO_SIM_TIMELINE", "none@0");
    EXPECT_EQ(running_version(hid(), [](const std::string&) { throw std::runtime_error("x"); }, 1,
                              10),
              "");
}

TEST(VersionInReport, LeftmostThreeNumbersOfThePrintableRendering) {
    using Bytes = std::vector<std::uint8_t>;
    auto text = [](const std::string& s, std::size_t pad = 0) {
        Bytes b(s.begin(), s.end());
        b.resize(b.size() + pad, 0);
        return b;
    };
    struct Case {
        Bytes report;
        const char* version;
    };
    const Case cases[] = {
        {{0xB4, 0x06, '1', '.', '1', '.', '1', '3', 0, 0, 0, 0}, "1.1.13"},
        {text("\x01\x02 firmware 2.0.1 ready"), "2.0.1"},  // the first byte does not matter
        {text("\xB4\x08" "1.1.13.1", 20), "1.1.13"},
        {text("\xB4\x03" "1.2", 20), ""},
        {{0x31, 0x00, 0x32, 0x00, 0x33}, "1.2.3"},         // non-printable bytes read as dots
        {{0x31, 0x7F, 0x32, 0xB4, 0x33}, "1.2.3"},
        {text("v10.200.3000"), "10.200.3000"},
        {text("1..2.3.4"), "2.3.4"},
        {text("1.2x3.4.5"), "3.4.5"},
        {text("1.2 3"), ""},
        {{}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(version_in_report(c.report), c.version)
            << std::string(c.report.begin(), c.report.end());
    }
}

}  // namespace
