// A bench of several units on one bus (ZEMRO_SIM_UNITS): each bootloader listed with a path of its
// own and opened by it, each keeping its own APROM and records in its own state folder, and each
// showing only the settings given for it (ZEMRO_SIM_UNIT<n>_...). And a production line, whose
// units arrive one after another and are taken away again.
#include "sim_library.h"

#include <chrono>
#include <fstream>

using namespace simtest;

namespace {

class BenchOfUnits : public SimUnitTest {
protected:
    void SetUp() override {
        SimUnitTest::SetUp();
        setenv("ZEMRO_SIM_TIMELINE", "boot@0", 1);
        setenv("ZEMRO_SIM_UNITS", "3", 1);
    }
    void TearDown() override {
        for (const char* unit : {"unit2", "unit3"})
            EXPECT_FALSE(std::filesystem::exists(state_ / unit / "violations.log")) << unit;
        SimUnitTest::TearDown();
    }

    // The reply to one packet, empty when none came.
    static Bytes ask(Device& boot, std::uint32_t cmd, std::uint32_t number) {
        boot.write(report(packet(cmd, number)));
        return boot.read(200).value_or(Bytes{});
    }
};

TEST_F(BenchOfUnits, EachUnitIsListedWithItsOwnPathAndFollowsItsOwnTimeline) {
    const std::vector<Library::Entry> listed = lib_->list(0x0416, 0x3F00);
    ASSERT_EQ(listed.size(), 3u);
    for (std::size_t i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(listed[i].path, "sim:unit" + std::to_string(i + 1) + ":boot");
        EXPECT_EQ(listed[i].product, std::wstring(L"HID Transfer"));
    }

    setenv("ZEMRO_SIM_UNIT3_TIMELINE", "app@0", 1);
    EXPECT_EQ(lib_->ids(), (std::vector<std::string>{"0416:3f00", "0416:3f00", "04d8:00cd"}));

    EXPECT_FALSE(Device(*lib_, "sim:unit4:boot"));
    EXPECT_NE(lib_->last_error().find("no HID device at the path \"sim:unit4:boot\""),
              std::string::npos)
        << lib_->last_error();
}

TEST_F(BenchOfUnits, EachUnitKeepsItsOwnApromAndShowsOnlyItsOwnFaults) {
    setenv("ZEMRO_SIM_UNIT2_NO_REPLY", "0xb1", 1);
    setenv("ZEMRO_SIM_UNIT3_DEVICE_ID", "0x12345678", 1);
    Device one(*lib_, "sim:unit1:boot"), two(*lib_, "sim:unit2:boot"),
        three(*lib_, "sim:unit3:boot");
    ASSERT_TRUE(one && two && three);

    EXPECT_EQ(le32_at(ask(one, 0xB1, 5), 8), 0x01B46F11u);
    EXPECT_TRUE(ask(two, 0xB1, 5).empty()) << "unit 2 was told not to answer";
    EXPECT_EQ(le32_at(ask(three, 0xB1, 5), 8), 0x12345678u);

    const Bytes first = image_with_version("1.2.0", 3000);
    const Bytes third = image_with_version("1.3.0", 1000);
    write_image(one, first);
    write_image(three, third);
    EXPECT_EQ(read_bytes(state_ / "aprom.bin"), first);
    EXPECT_FALSE(std::filesystem::exists(state_ / "unit2" / "aprom.bin"));
    EXPECT_EQ(read_bytes(state_ / "unit3" / "aprom.bin"), third);
    EXPECT_TRUE(read_text(state_ / "unit2" / "packets.log")->find("cmd=0xb1") != std::string::npos);
}

// A unit that leaves the bus leaves alone: the others stay listed and keep answering.
TEST_F(BenchOfUnits, AUnitThatLeavesLeavesAlone) {
    setenv("ZEMRO_SIM_UNIT2_VANISH_AT_PACKET", "1", 1);
    Device one(*lib_, "sim:unit1:boot"), two(*lib_, "sim:unit2:boot");
    ASSERT_TRUE(one && two);
    two.write(report(packet(0xA0, 9, le32(0))));
    EXPECT_FALSE(two.read(100).has_value()) << "a read on a unit that left must fail";
    const std::vector<Library::Entry> listed = lib_->list(0x0416, 0x3F00);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].path, "sim:unit1:boot");
    EXPECT_EQ(listed[1].path, "sim:unit3:boot");
    EXPECT_FALSE(ask(one, 0xAE, 1).empty());
}

// Every unit's timeline as if its first use had been `seconds` ago.
void all_at(const std::filesystem::path& state, int units, double seconds) {
    using namespace std::chrono;
    const auto now = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    for (int unit = 1; unit <= units; ++unit) {
        const auto dir = unit == 1 ? state : state / ("unit" + std::to_string(unit));
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "start") << (now - static_cast<long long>(seconds * 1e9)) << "\n";
    }
}

std::vector<std::string> paths(const std::vector<Library::Entry>& listed) {
    std::vector<std::string> out;
    for (const Library::Entry& e : listed) out.push_back(e.path);
    return out;
}

// A unit arrives every 10 s and is taken away 25 s after it came, written or not; one with a
// timeline of its own keeps it.
TEST_F(BenchOfUnits, OnALineUnitsArriveInTurnAndAreTakenAwayAfterTheirStay) {
    setenv("ZEMRO_SIM_ARRIVE_EVERY", "10", 1);
    setenv("ZEMRO_SIM_STAY", "25", 1);
    using Paths = std::vector<std::string>;
    // clang-format off
    const std::pair<double, Paths> moments[] = {
        {1, {"sim:unit1:boot"}},
        {12, {"sim:unit1:boot", "sim:unit2:boot"}},
        {26, {"sim:unit2:boot", "sim:unit3:boot"}},
        {40, {"sim:unit3:boot"}},
        {50, {}},
    };
    // clang-format on
    for (const auto& [seconds, expected] : moments) {
        all_at(state_, 3, seconds);
        EXPECT_EQ(paths(lib_->list(0x0416, 0x3F00)), expected) << seconds << " s in";
    }
    setenv("ZEMRO_SIM_UNIT3_TIMELINE", "boot@0", 1);
    all_at(state_, 3, 50);
    EXPECT_EQ(paths(lib_->list(0x0416, 0x3F00)), Paths{"sim:unit3:boot"});
}

// What the unit does of its own (its restart after a write, leaving mid-write) changes its
// timeline only until the next entry: a written unit is still taken away, and one that left
// comes back when the timeline says so.
TEST_F(BenchOfUnits, ARestartOrALeavingKeepsTheLaterEntriesOfTheTimeline) {
    setenv("ZEMRO_SIM_UNITS", "2", 1);
    setenv("ZEMRO_SIM_RESTART_MS", "0", 1);
    setenv("ZEMRO_SIM_UNIT1_TIMELINE", "boot@0,none@100", 1);
    setenv("ZEMRO_SIM_UNIT2_TIMELINE", "boot@0,none@100,boot@200", 1);
    setenv("ZEMRO_SIM_UNIT2_VANISH_AT_PACKET", "1", 1);
    all_at(state_, 2, 10);
    {
        Device one(*lib_, "sim:unit1:boot"), two(*lib_, "sim:unit2:boot");
        ASSERT_TRUE(one && two);
        one.write(report(packet(0xAB, 1)));  // starts APROM: no reply, the unit restarts
        two.write(report(packet(0xA0, 1, le32(0))));
        EXPECT_FALSE(two.read(100).has_value()) << "a read on a unit that left must fail";
    }
    EXPECT_EQ(lib_->ids(), std::vector<std::string>{"04d8:00cd"});
    all_at(state_, 2, 150);
    EXPECT_TRUE(lib_->ids().empty());
    all_at(state_, 2, 250);
    EXPECT_EQ(paths(lib_->list(0x0416, 0x3F00)), std::vector<std::string>{"sim:unit2:boot"});
}

}  // namespace
