// Recording from several threads at once: the watch light enumerates on the UI thread while the
// worker waits in a read, and writing down either call must not make the other wait.
#include "hid_library.h"
#include "sim_bus.h"
#include "watched_read.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using namespace zemro;
using nlohmann::json;

std::vector<json> recorded(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<json> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
    return lines;
}

// Each test runs in a process of its own, and the recording starts with its first HID call.
class RecordingThreads : public test::SimBus {
protected:
    void SetUp() override {
        test::SimBus::SetUp();
        file_ = state_.string() + ".jsonl";
        setenv("ZEMRO_HID_RECORD", file_.c_str(), 1);
    }
    void TearDown() override {
        test::SimBus::TearDown();
        std::filesystem::remove(file_);
    }
    std::filesystem::path file_;
};

using test::WatchedRead;

TEST_F(RecordingThreads, EnumerationsEndWhileARecordedReadStillWaits) {
    set("ZEMRO_SIM_TIMELINE", "app@0");
    set("ZEMRO_SIM_APP_STREAM_MS", "60000");  // nothing comes unasked
    WatchedRead::real = hid();
    hid::Api watched = *hid();
    watched.read_timeout = &WatchedRead::read_timeout;
    std::atomic<bool> read_done{false};
    std::thread reader([&] {
        hid::Device dev(watched, 0x04D8, 0x00CD);
        EXPECT_TRUE(dev.read(64, 700).empty());
        read_done = true;
    });
    // Until the read is inside the library, bounded by the read's own time.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
    while (!WatchedRead::inside && !read_done && std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
    if (!WatchedRead::inside) {
        reader.join();
        FAIL() << "the read never started waiting";
    }
    for (int i = 0; i < 5; ++i) EXPECT_EQ(hid::enumerate(*hid(), 0x04D8, 0x00CD).size(), 1u);
    EXPECT_TRUE(WatchedRead::inside) << "the enumerations waited for the read";
    EXPECT_FALSE(read_done) << "the enumerations waited for the read";
    reader.join();

    const std::vector<json> lines = recorded(file_);
    ASSERT_EQ(lines.size(), 1u + 1 + 5 + 1 + 1);  // head, open, 5 enumerations, read, close
    std::set<int> threads;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i]["seq"], i);
        threads.insert(lines[i]["thread"].get<int>());
    }
    EXPECT_EQ(threads.size(), 2u);
    // The read is written down when it ends, after the enumerations that ran beside it.
    EXPECT_EQ(lines[7]["call"], "read");
    EXPECT_EQ(lines[7]["result"], 0);
    EXPECT_GE(lines[7]["ms"].get<double>(), 500.0);
}

// On the system's library as well: two threads enumerate at once while every call is written down.
TEST_F(RecordingThreads, EnumerationsFromTwoThreadsAreEachRecordedWhole) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) hid::enumerate(*hid());
        });
    for (auto& t : threads) t.join();
    const std::vector<json> lines = recorded(file_);
    ASSERT_EQ(lines.size(), 101u);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i]["call"], "enumerate");
        EXPECT_TRUE(lines[i]["devices"].is_array());
    }
}

}  // namespace
