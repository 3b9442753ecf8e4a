// What the simulated bus lists: the unit under one identity at a time, following the timeline,
// and the extra devices with their odd strings.
#include "sim_library.h"

#include <dlfcn.h>

#include <atomic>
#include <thread>

using namespace simtest;
using Ids = std::vector<std::string>;

namespace {

struct TimelineCase {
    const char* timeline;  // nullptr: ZEMRO_SIM_TIMELINE unset
    double elapsed;
    Ids expected;
};

class TimelineTest : public SimUnitTest, public ::testing::WithParamInterface<TimelineCase> {};

TEST_P(TimelineTest, ListsWhoIsOnTheBusAtThatMoment) {
    const TimelineCase& c = GetParam();
    if (c.timeline) setenv("ZEMRO_SIM_TIMELINE", c.timeline, 1);
    set_elapsed(c.elapsed);
    EXPECT_EQ(lib_->ids(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Timelines, TimelineTest,
                         ::testing::Values(TimelineCase{nullptr, 0.0, {"04d8:00cd"}},
                                           TimelineCase{nullptr, 1000.0, {"04d8:00cd"}},
                                           TimelineCase{"app@0,none@3,boot@5", 0.5, {"04d8:00cd"}},
                                           TimelineCase{"app@0,none@3,boot@5", 4.0, {}},
                                           TimelineCase{"app@0,none@3,boot@5", 6.0, {"0416:3f00"}},
                                           TimelineCase{"boot@2", 1.0, {}},
                                           TimelineCase{"app@0,boot@1.5", 1.4, {"04d8:00cd"}},
                                           TimelineCase{"app@0,boot@1.5", 1.6, {"0416:3f00"}},
                                           // Entries out of order still take effect by their time.
                                           TimelineCase{"boot@5,app@0", 6.0, {"0416:3f00"}}));

TEST_F(SimUnitTest, FirstUseStartsTheTimelineAndLaterCallsKeepIt) {
    setenv("ZEMRO_SIM_TIMELINE", "app@0,boot@0.2", 1);
    EXPECT_FALSE(std::filesystem::exists(state_file("start")));
    EXPECT_EQ(lib_->ids(), Ids{"04d8:00cd"});
    ASSERT_TRUE(std::filesystem::exists(state_file("start")));
    auto start = read_text(state_file("start"));
    EXPECT_EQ(lib_->ids(), Ids{"04d8:00cd"});
    EXPECT_EQ(read_text(state_file("start")), start);
    // The timeline counts from that first use.
    set_elapsed(0.3);
    EXPECT_EQ(lib_->ids(), Ids{"0416:3f00"});
}

TEST_F(SimUnitTest, WithoutAStateDirectoryTheBusIsEmpty) {
    setenv("ZEMRO_SIM_EXTRA_DEVICES", "046d:c52b:Logitech:USB Receiver", 1);
    unsetenv("ZEMRO_SIM_STATE");
    EXPECT_TRUE(lib_->list().empty());
    EXPECT_EQ(lib_->open(0x04D8, 0x00CD, nullptr), nullptr);
    EXPECT_NE(lib_->last_error().find("no HID device 04d8:00cd on the simulated bus"),
              std::string::npos);
    EXPECT_NE(lib_->last_error().find("ZEMRO_SIM_STATE"), std::string::npos);
}

TEST_F(SimUnitTest, ExtraDevicesKeepTheirRepeatsAndNullOrEmptyStrings) {
    setenv("ZEMRO_SIM_EXTRA_DEVICES",
           "046d:c52b:Logitech:USB Receiver;046d:c52b:-:;1a2B:0001::-;0bda:5411:Real:tek:hub", 1);
    using E = Library::Entry;
    std::vector<E> all = lib_->list();
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0], (E{0x04D8, 0x00CD, L"ZEMRO", L"ZEMRO DSP", all[0].path}));
    EXPECT_EQ(all[1], (E{0x046D, 0xC52B, L"Logitech", L"USB Receiver", all[1].path}));
    EXPECT_EQ(all[2], (E{0x046D, 0xC52B, std::nullopt, L"", all[2].path}));
    EXPECT_EQ(all[3], (E{0x1A2B, 0x0001, L"", std::nullopt, all[3].path}));
    // The product string is everything after the third colon.
    EXPECT_EQ(all[4], (E{0x0BDA, 0x5411, L"Real", L"tek:hub", all[4].path}));

    // The filter of hid_enumerate, and opening an extra device by its path.
    EXPECT_EQ(lib_->list(0x046D, 0xC52B).size(), 2u);
    EXPECT_EQ(lib_->list(0, 0x0001).size(), 1u);
    hid_device* extra = lib_->open_path(all[1].path.c_str());
    ASSERT_NE(extra, nullptr);
    unsigned char buffer[64];
    EXPECT_EQ(lib_->read_timeout(extra, buffer, sizeof buffer, 0), 0);
    lib_->close(extra);
}

TEST_F(SimUnitTest, TheBootloaderListsUnderNuvotonIds) {
    setenv("ZEMRO_SIM_TIMELINE", "boot@0", 1);
    auto all = lib_->list();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].vid, 0x0416);
    EXPECT_EQ(all[0].pid, 0x3F00);
    EXPECT_EQ(all[0].manufacturer, L"Nuvoton");
    Device boot(*lib_, 0x0416, 0x3F00);
    ASSERT_TRUE(boot);
    wchar_t text[8];
    EXPECT_EQ(lib_->get_manufacturer_string(boot.get(), text, 8), 0);
    EXPECT_EQ(std::wstring(text), L"Nuvoton");
}

// The window's watch light and the worker enumerate at the same moment.
TEST_F(SimUnitTest, TwoThreadsEnumerateAtOnce) {
    setenv("ZEMRO_SIM_TIMELINE", "boot@0", 1);
    setenv("ZEMRO_SIM_EXTRA_DEVICES", "046d:c52b:Logitech:USB Receiver", 1);
    std::atomic<int> wrong{0};
    auto worker = [&] {
        for (int i = 0; i < 300; ++i)
            if (lib_->list().size() != 2) ++wrong;
    };
    std::thread a(worker), b(worker);
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
}

// The product loads hidapi by its file name; with LD_LIBRARY_PATH on the simulated unit's
// folder (set on this test by CMake) both names lead to the simulated unit.
TEST_F(SimUnitTest, LoadsUnderBothHidapiNamesThroughTheLibraryPath) {
    for (const char* name : {"libhidapi-hidraw.so.0", "libhidapi-libusb.so.0"}) {
        void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << name << ": " << dlerror();
        auto enumerate =
            reinterpret_cast<decltype(&::hid_enumerate)>(dlsym(handle, "hid_enumerate"));
        auto free_enumeration = reinterpret_cast<decltype(&::hid_free_enumeration)>(
            dlsym(handle, "hid_free_enumeration"));
        ASSERT_TRUE(enumerate && free_enumeration);
        hid_device_info* head = enumerate(0, 0);
        ASSERT_NE(head, nullptr) << name << " is not the simulated unit";
        EXPECT_EQ(head->vendor_id, 0x04D8);
        free_enumeration(head);
        dlclose(handle);
    }
}

}  // namespace
