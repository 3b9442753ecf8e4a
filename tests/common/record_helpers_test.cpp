// What a record of attempts is built on: the time of day as UTC text, a file that is only ever
// appended to, and Ctrl+C in two steps.
#include "append_file.h"
#include "clock.h"
#include "interrupt.h"
#include "run_program.h"
#include "test_dir.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <csignal>
#endif

#include <fstream>
#include <string>

namespace fs = std::filesystem;
using namespace zemro;

namespace {

TEST(UtcText, IsoDateAndTimeWithMillisecondsInUtc) {
    using namespace std::chrono;
    const auto at = [](sys_days day, milliseconds ms) { return WallClock::time_point(day + ms); };
    // clang-format off
    const std::pair<WallClock::time_point, const char*> cases[] = {
        {WallClock::time_point{}, "1970-01-01T00:00:00.000Z"},
        {at(2026y / December / 19, 15h + 5min + 8s + 123ms), "2026-12-19T15:05:08.123Z"},
        {at(2024y / February / 29, 23h + 59min + 59s + 999ms), "2024-02-29T23:59:59.999Z"},
        {at(2025y / January / 1, 7ms), "2025-01-01T00:00:00.007Z"},
    };
    // clang-format on
    for (const auto& [moment, text] : cases) EXPECT_EQ(utc_text(moment), text);
    // A part of a millisecond is cut off, never rounded into the next second.
    EXPECT_EQ(utc_text(at(2025y / January / 1, 999ms) + microseconds(999)),
              "2025-01-01T00:00:00.999Z");
}

class AppendFileTest : public ::testing::Test {
protected:
    void SetUp() override { dir = test::fresh_test_dir("zemro-append"); }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

// What stood in the file stays; each piece goes after the last, also from a second opening.
TEST_F(AppendFileTest, AddsAtTheEndAndNeverRewrites) {
    const fs::path file = dir / "record.jsonl";
    std::ofstream(file, std::ios::binary) << "earlier\n";
    {
        AppendFile record(file);
        ASSERT_TRUE(record.is_open()) << record.open_error();
        EXPECT_EQ(record.append("one\n"), "");
        EXPECT_EQ(record.append("two\n"), "");
        EXPECT_EQ(read_file(file), "earlier\none\ntwo\n");
    }
    AppendFile again(file);
    EXPECT_EQ(again.append("three\n"), "");
    EXPECT_EQ(read_file(file), "earlier\none\ntwo\nthree\n");

    AppendFile fresh(dir / "new.jsonl");
    EXPECT_EQ(fresh.append("first\n"), "");
    EXPECT_EQ(read_file(dir / "new.jsonl"), "first\n");
}

TEST_F(AppendFileTest, AFileThatCannotBeOpenedSaysWhyAndTakesNothing) {
    std::vector<fs::path> refused = {dir / "missing folder" / "record.jsonl", dir};
#ifndef _WIN32
    // Nobody reads this FIFO: opening it must not wait for a reader.
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    refused.push_back(fifo);
#endif
    for (const fs::path& path : refused) {
        AppendFile record(path);
        EXPECT_FALSE(record.is_open()) << path;
        EXPECT_FALSE(record.open_error().empty());
        EXPECT_EQ(record.open_error().back(), '.') << record.open_error();
        EXPECT_EQ(record.append("line\n"), record.open_error());
    }
    EXPECT_FALSE(fs::exists(dir / "missing folder"));
}

#ifndef _WIN32
// The first SIGINT only asks; the program goes on, and SIGINT is back to its default afterwards.
TEST(GentleInterruptTest, TheFirstCtrlCOnlyAsks) {
    {
        GentleInterrupt interrupt;
        EXPECT_FALSE(interrupt.requested());
        std::raise(SIGINT);
        EXPECT_TRUE(interrupt.requested());
        struct sigaction now {};
        sigaction(SIGINT, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_DFL) << "a second Ctrl+C would not end the program";
    }
    // A later one starts afresh.
    GentleInterrupt later;
    EXPECT_FALSE(later.requested());
}
#endif

}  // namespace
