// The probes from two threads at once, as the watch light (UI thread) and the wait for upgrade
// mode (worker) call them. Runs against whichever HID library the process loads: the system's
// real hidapi, which keeps process-wide state and once aborted the whole program here, and the
// simulated unit. ZEMRO_TEST_HID says which of the two this run must have loaded. A crash ends
// this test program, which the test runner reports as a failed test.
#include "hid_library.h"
#include "probes.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace zemro;

// With the lock around the library's process-wide state taken out, each test below crashed the
// real library in five runs out of five at 2000 calls, within a few hundredths of a second;
// twice that keeps a margin.
constexpr int kCalls = 4000;

// The file the HID library was loaded from.
std::string loaded_from() {
    const hid::Api* api = hid::api();
    if (!api) return {};
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(api->enumerate), &info) || !info.dli_fname) return {};
    return info.dli_fname;
}

class HidThreads : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty bus in either library: no unit to find, every open refused. The simulated one
        // still reads its state folder on every call, from both threads.
        state_ = std::filesystem::temp_directory_path() /
                 ("zemro-hid-threads-" + std::to_string(::getpid()));
        std::filesystem::remove_all(state_);
        ::setenv("ZEMRO_SIM_STATE", state_.c_str(), 1);
        ::setenv("ZEMRO_SIM_TIMELINE", "none@0", 1);
        const char* expected = std::getenv("ZEMRO_TEST_HID");
        ASSERT_TRUE(expected) << "ZEMRO_TEST_HID must name the library under test (real or sim)";
        const std::string file = loaded_from();
        ASSERT_FALSE(file.empty()) << "no HID library could be loaded";
        const bool simulated = file.find("simunit") != std::string::npos;
        ASSERT_EQ(simulated, std::string(expected) == "sim") << "loaded " << file;
    }
    void TearDown() override { std::filesystem::remove_all(state_); }

    std::filesystem::path state_;
};

TEST_F(HidThreads, TwoThreadsEnumeratingAtOnce) {
    int found_by_light = 0, found_by_worker = 0;
    std::thread watch_light([&] {
        for (int i = 0; i < kCalls; ++i) found_by_light += update::in_upgrade_mode();
    });
    for (int i = 0; i < kCalls; ++i)
        found_by_worker += update::in_upgrade_mode() + update::present();
    watch_light.join();
    EXPECT_EQ(found_by_light + found_by_worker, 0);
}

// A refused open sets the library's global error text, which the refusal then reads while the
// other thread's enumerations replace it.
TEST_F(HidThreads, RefusedOpensBesideEnumerations) {
    int found_by_light = 0, versions = 0;
    std::thread watch_light([&] {
        for (int i = 0; i < kCalls; ++i) found_by_light += update::in_upgrade_mode();
    });
    std::vector<std::string> lines;
    for (int i = 0; i < kCalls / 5; ++i)
        versions += !update::running_version([&](const std::string& line) {
                         lines.push_back(line);
                     }).empty();
    watch_light.join();
    EXPECT_EQ(found_by_light + versions, 0);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kCalls / 5));
    EXPECT_EQ(lines[0].rfind("  could not read the running version: Could not open the HID device "
                             "04d8:00cd",
                             0),
              0u)
        << lines[0];
}

// The bench flasher opens every unit by its path, each on a thread of its own, while the library
// may be enumerating: a refused open by path sets the library's global error text too, which the
// refusal reads while the other threads replace it.
TEST_F(HidThreads, RefusedOpensByPathFromSeveralThreadsBesideEnumerations) {
    const hid::Api* api = hid::api();
    ASSERT_TRUE(api);
    constexpr int kThreads = 4;
    std::array<int, kThreads> opened{}, found{};
    std::array<std::string, kThreads> why;
    {
        std::vector<std::jthread> units;
        for (int t = 0; t < kThreads; ++t)
            units.emplace_back([&, t] {
                const hid::DeviceInfo absent{0x0416, 0x3F00, "", "",
                                             "/nonexistent/zemro-unit-" + std::to_string(t)};
                for (int i = 0; i < kCalls / 20; ++i) {
                    try {
                        hid::Device dev(*api, absent);
                        ++opened[t];
                    } catch (const std::runtime_error& e) {
                        why[t] = e.what();
                    }
                    found[t] += static_cast<int>(hid::enumerate(*api, 0x0416, 0x3F00).size());
                }
            });
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(opened[t] + found[t], 0);
        EXPECT_EQ(
            why[t].rfind("Could not open the HID device 0416:3f00 at /nonexistent/zemro-unit-" +
                             std::to_string(t),
                         0),
            0u)
            << why[t];
    }
}

}  // namespace
