// A read that waits inside the HID library must not hold up an enumeration on another thread:
// the watch light enumerates on the UI thread while the worker may be waiting seconds for a
// report from the unit.
#include "hid_library.h"
#include "probes.h"

#include "sim_bus.h"
#include "watched_read.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

namespace {

using namespace zemro;

using test::WatchedRead;

class ReadBesideEnumeration : public test::SimBus {};

TEST_F(ReadBesideEnumeration, EnumerationEndsWhileTheReadStillWaits) {
    set("ZEMRO_SIM_TIMELINE", "app@0");
    set("ZEMRO_SIM_APP_STREAM_MS", "3600000");  // the running firmware sends nothing of its own
    WatchedRead::real = hid();
    hid::Api watched = *hid();
    watched.read_timeout = &WatchedRead::read_timeout;

    std::optional<std::string> read_error;
    std::thread worker([&] {
        hid::Device dev(watched, update::APP_VID, update::APP_PID);
        try {
            // Far longer than an enumeration takes; the test ends the read itself, below.
            dev.read(64, 20000);
        } catch (const std::exception& e) {
            read_error = e.what();
        }
    });
    while (!WatchedRead::inside) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    EXPECT_TRUE(update::present());
    EXPECT_TRUE(WatchedRead::inside) << "the enumeration waited until the read had ended";

    // The unit leaves the bus, which the waiting read notices and fails on.
    {
        std::ofstream(state_ / "timeline.new") << "none@0\n";
        std::filesystem::rename(state_ / "timeline.new", state_ / "timeline");
    }
    worker.join();
    ASSERT_TRUE(read_error);
    EXPECT_THAT(*read_error, ::testing::HasSubstr("has left the simulated bus"));
}

}  // namespace
