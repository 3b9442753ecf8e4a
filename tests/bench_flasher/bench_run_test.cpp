// A bench of units in-process on the simulated unit: whatever goes wrong on one unit's thread
// (its watch throwing as it reports the last step, a thread that cannot start) stays with that
// unit, and the others are written. And the open by path, which refuses a device whose ids are no
// longer those listed.
#include "bench_run.h"

#include "sim_bus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <system_error>

using namespace zemro::bench_flasher;
namespace hid = zemro::hid;

namespace {

class BenchRun : public zemro::test::SimBus {
protected:
    void SetUp() override {
#ifdef ZEMRO_SIMUNIT_DIR
        // The other tests of this program run zemro-isp on the simulated unit; these load it
        // themselves. (On Windows SimBus names it.)
        zemro::test::set_env("ZEMRO_HIDAPI", ZEMRO_SIMUNIT_DIR "/libhidapi-hidraw.so.0");
#endif
        SimBus::SetUp();
        set("ZEMRO_SIM_TIMELINE", "boot@0");
        set("ZEMRO_SIM_UNITS", "3");
    }

    std::vector<UnitStatus> run(const BenchWatch& watch, const StartThread& start = {}) {
        const std::vector<hid::DeviceInfo> units = hid::enumerate(*hid::api(), 0x0416, 0x3F00);
        EXPECT_EQ(units.size(), 3u);
        return write_bench(*hid::api(), units, image, false, watch,
                           {.command_ms = 2000, .write_ms = 2000}, start);
    }

    bool written(int unit) const {
        const auto folder = unit == 1 ? state_ : state_ / ("unit" + std::to_string(unit));
        return std::filesystem::exists(folder / "aprom.bin");
    }

    const std::vector<std::uint8_t> image = std::vector<std::uint8_t>(300, 0x5A);
};

TEST_F(BenchRun, AWatchThatThrowsAsAUnitEndsFailsThatUnitAlone) {
    BenchWatch watch;
    watch.changed = [](const std::vector<UnitStatus>& all, std::size_t unit) {
        if (unit == 1 && all[1].ended()) throw std::runtime_error("The console is gone.");
    };
    const std::vector<UnitStatus> ended = run(watch);
    ASSERT_EQ(ended.size(), 3u);
    EXPECT_EQ(ended[0].step, UnitStep::written);
    EXPECT_EQ(ended[1].step, UnitStep::failed);
    EXPECT_EQ(ended[1].failure, "Its last step could not be shown: The console is gone.");
    EXPECT_EQ(ended[2].step, UnitStep::written);
}

TEST_F(BenchRun, AThreadThatCannotStartFailsThatUnitAloneAndLeavesItUntouched) {
    int started = 0;
    const StartThread start = [&started](std::function<void()> work) {
        if (started++ == 1)
            throw std::system_error(
                std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::jthread(std::move(work));
    };
    std::vector<std::size_t> told;
    BenchWatch watch;
    watch.changed = [&told](const std::vector<UnitStatus>& all, std::size_t unit) {
        if (all[unit].failed()) told.push_back(unit);
    };
    const std::vector<UnitStatus> ended = run(watch, start);
    ASSERT_EQ(ended.size(), 3u);
    EXPECT_EQ(ended[0].step, UnitStep::written);
    EXPECT_EQ(ended[1].step, UnitStep::failed);
    EXPECT_EQ(ended[1].failure.rfind("Could not start a thread for this unit: ", 0), 0u)
        << ended[1].failure;
    EXPECT_EQ(ended[2].step, UnitStep::written);
    // Shown as it happened, not only in the end.
    EXPECT_EQ(told, std::vector<std::size_t>{1});
    EXPECT_TRUE(written(1));
    EXPECT_FALSE(written(2));
    EXPECT_TRUE(written(3));
}

// A HID library of this test's own whose device at a path has the ids the test gives it, told by
// hid_get_device_info or, where the library lacks it, by its listing.
struct PathBus {
    static inline hid_device_info info{};
    static inline bool listed = true;
    static inline int closes = 0;
    static inline char token = 0;

    static hid_device* open_path(const char*) { return reinterpret_cast<hid_device*>(&token); }
    static void close(hid_device*) { ++closes; }
    static const wchar_t* error(hid_device*) { return L""; }
    static hid_device_info* device_info(hid_device*) { return &info; }
    static hid_device_info* enumerate(unsigned short, unsigned short) {
        return listed ? &info : nullptr;
    }
    static void free_enumeration(hid_device_info*) {}
};

TEST(OpenByPath, ADeviceWhoseIdsAreNotTheListedOnesIsClosedAndRefused) {
    static char path[] = "/dev/hidraw7";
    hid::DeviceInfo unit;
    unit.vendor_id = 0x0416;
    unit.product_id = 0x3F00;
    unit.path = path;
    struct Case {
        const char* what;
        bool has_device_info;
        std::uint16_t vid, pid;
        bool listed;
        const char* refusal;  // null: opened
    };
    const Case cases[] = {
        {"the library tells the listed ids", true, 0x0416, 0x3F00, true, nullptr},
        {"the library tells other ids", true, 0x046D, 0xC52B, true,
         "The HID device at /dev/hidraw7 is now 046d:c52b, not 0416:3f00 as listed, so it was "
         "left alone."},
        {"the listing shows the listed ids", false, 0x0416, 0x3F00, true, nullptr},
        {"the listing shows other ids", false, 0x046D, 0xC52B, true,
         "The HID device at /dev/hidraw7 is now 046d:c52b, not 0416:3f00 as listed, so it was "
         "left alone."},
        {"the listing no longer shows the path", false, 0x0416, 0x3F00, false,
         "The HID device at /dev/hidraw7 left the bus while it was being opened, so it was left "
         "alone."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hid::Api api{};
        api.open_path = &PathBus::open_path;
        api.close = &PathBus::close;
        api.error = &PathBus::error;
        api.enumerate = &PathBus::enumerate;
        api.free_enumeration = &PathBus::free_enumeration;
        if (c.has_device_info) api.get_device_info = &PathBus::device_info;
        PathBus::info = {};
        PathBus::info.path = path;
        PathBus::info.vendor_id = c.vid;
        PathBus::info.product_id = c.pid;
        PathBus::listed = c.listed;
        PathBus::closes = 0;
        try {
            hid::Device device(api, unit);
            EXPECT_EQ(c.refusal, nullptr) << "opened";
        } catch (const std::runtime_error& e) {
            ASSERT_NE(c.refusal, nullptr) << e.what();
            EXPECT_STREQ(e.what(), c.refusal);
        }
        EXPECT_EQ(PathBus::closes, 1);
    }
}

}  // namespace
