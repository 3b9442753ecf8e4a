// The probes of the bus and the version query, run on the simulated unit.
#include "probes.h"

#include "sim_bus.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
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
        return running_version(
            hid(), [this](const std::string& l) { log_.push_back(l); }, reads, read_ms);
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

// Nothing on the bus: both probes answer false without opening anything, and the version query
// gives nothing and one line with the library's own reason. Also run on the system's HID library
// (real_hid.), whose bus is empty on a machine without the unit and whose texts are its own.
TEST_F(Probes, EmptyBusReadsAsAbsentAndTheQueryGivesTheLibrarysReason) {
    set("ZEMRO_SIM_TIMELINE", "none@0");
    set("ZEMRO_SIM_EXTRA_DEVICES", "");
    EXPECT_FALSE(present());
    EXPECT_FALSE(in_upgrade_mode());
    EXPECT_EQ(version(1, 10), "");
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_THAT(log_[0], StartsWith("  could not read the running version: "));
    EXPECT_GT(log_[0].size(), std::string("  could not read the running version: ").size());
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
    std::ofstream(state_ / "aprom.bin", std::ios::binary)
        << std::string(100, '\xFF') << "ZEMROFW:2.0.7" << std::string(9, '\0');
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
        {"ZEMRO_SIM_TIMELINE", "boot@0"},           // only the bootloader: the open fails
        {"ZEMRO_SIM_OPEN_FAILS", "app"},            // held by another program
        {"ZEMRO_SIM_APP_VANISH_AFTER_QUERY", "1"},  // leaves the bus during the query
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set(c.name, c.value);
        log_.clear();
        EXPECT_EQ(version(), "");
        ASSERT_EQ(log_.size(), 1u);
        EXPECT_THAT(log_[0], StartsWith("  could not read the running version: "));
        EXPECT_GT(log_[0].size(), std::string("  could not read the running version: ").size());
        zemro::test::unset_env(c.name);
    }
}

TEST_F(Probes, ThrowingLogCallbackDoesNotEscape) {
    set("ZEMRO_SIM_TIMELINE", "none@0");
    EXPECT_EQ(running_version(
                  hid(), [](const std::string&) { throw std::runtime_error("x"); }, 1, 10),
              "");
}

// Time that passes only while a read of ScriptedHid waits its time-out out.
struct WaitClock final : zemro::Clock {
    time_point now() override { return at; }
    void sleep(zemro::Seconds s) override { at += std::chrono::duration_cast<duration>(s); }
    time_point at{};
};

// A HID library that plays back a script of reads: an empty entry is a read that timed out,
// which it answers at once, moving its own clock on by the read's time-out.
struct ScriptedHid {
    static inline WaitClock clock;
    static inline std::vector<std::vector<std::uint8_t>> script;
    static inline std::size_t reads = 0;
    static inline int opens = 0, closes = 0;
    static inline std::vector<std::uint8_t> written;

    static hid_device* open(unsigned short, unsigned short, const wchar_t*) {
        ++opens;
        return reinterpret_cast<hid_device*>(&script);
    }
    static void close(hid_device*) { ++closes; }
    static int write(hid_device*, const unsigned char* data, size_t n) {
        written.assign(data, data + n);
        return static_cast<int>(n);
    }
    static int read_timeout(hid_device*, unsigned char* data, size_t n, int ms) {
        const std::vector<std::uint8_t> none;
        const auto& r = reads < script.size() ? script[reads++] : none;
        if (r.empty()) clock.sleep(std::chrono::milliseconds(ms));
        std::copy_n(r.begin(), std::min(n, r.size()), data);
        return static_cast<int>(std::min(n, r.size()));
    }
    static const wchar_t* error(hid_device*) { return L""; }
    static zemro::hid::Api make(std::vector<std::vector<std::uint8_t>> s) {
        script = std::move(s);
        reads = 0;
        opens = closes = 0;
        written.clear();
        zemro::hid::Api api{};
        api.open = &open;
        api.close = &close;
        api.write = &write;
        api.read_timeout = &read_timeout;
        api.error = &error;
        api.waits_on = &clock;
        return api;
    }
};

TEST(VersionQuery, SendsTheQueryAndReadsAtMostEightReports) {
    const std::vector<std::uint8_t> answer = {0xB4, 0x06, '1', '.', '1', '.', '1', '3', 0, 0};
    const std::vector<std::uint8_t> stream = {0x01, 0x20, 0x7F, 0x00, '1', '.', '2'};
    struct Case {
        std::size_t empty_reads;  // time-outs before the answer
        std::size_t streamed;     // reports without a version before the answer
        const char* version;
    };
    const Case cases[] = {
        {0, 0, "1.1.13"}, {0, 3, "1.1.13"}, {7, 0, "1.1.13"},  // the eighth read still counts
        {4, 3, "1.1.13"}, {8, 0, ""},       {5, 3, ""},        // a ninth read is never made
    };
    for (const auto& c : cases) {
        std::vector<std::vector<std::uint8_t>> script(c.empty_reads);
        script.insert(script.end(), c.streamed, stream);
        script.push_back(answer);
        const auto api = ScriptedHid::make(script);
        std::vector<std::string> log;
        EXPECT_EQ(running_version(
                      &api, [&](const std::string& l) { log.push_back(l); }, 8, 800),
                  c.version)
            << c.empty_reads << " empty, " << c.streamed << " streamed";
        EXPECT_EQ(ScriptedHid::reads, std::min<std::size_t>(8, script.size()));
        EXPECT_TRUE(log.empty());
        EXPECT_EQ(ScriptedHid::closes, 1);
    }
    std::vector<std::uint8_t> query(65, 0);
    query[0] = query[1] = 0xB4;
    EXPECT_EQ(ScriptedHid::written, query);
}

TEST(VersionQuery, NoLibraryGivesNothingSilently) {
    std::vector<std::string> log;
    EXPECT_EQ(running_version(
                  nullptr, [&](const std::string& l) { log.push_back(l); }, 8, 800),
              "");
    EXPECT_TRUE(log.empty());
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
        {text("\xB4\x08"
              "1.1.13.1",
              20),
         "1.1.13"},
        {text("\xB4\x03"
              "1.2",
              20),
         ""},
        {{0x31, 0x00, 0x32, 0x00, 0x33}, "1.2.3"},  // non-printable bytes read as dots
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
