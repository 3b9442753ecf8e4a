// The write on the core flow, with a fake unit on a fake clock: the 300-second wait for upgrade
// mode and the 45-second confirmation run in a moment, on the same code path as in the program.
#include "flow_write.h"
#include "flow_fakes.h"
#include "progress_throttle.h"

#include "error_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zemro::update::testing {
namespace {

const std::vector<std::uint8_t> IMAGE(112, 0x5A);

const Lines WAITING = {
    "status: Put the ZEMRO into upgrade mode using the steps below. This will start on its own. "
    "[busy]",
    "steps: true", "watch: true", "log: ", "log: --- waiting for upgrade mode ---"};
const Lines FOUND = {"watch: false",
                     "found: -",
                     "log: found 0416:3F00",
                     "status: Writing firmware. Do not disconnect anything. [busy]",
                     "log: ",
                     "log: --- writing ---",
                     "progress: 0"};
const Lines WRITTEN = {"log: writing 112 bytes", "progress: 250", "progress: 1000"};
const Lines CONFIRMING = {"progress: 1000", "status: Waiting for the ZEMRO to restart... [busy]",
                          "log: ", "log: --- confirming ---",
                          "log: the unit reboots and re-enumerates; waiting for it"};
const Lines BUTTON = {"button: Check again"};
const Lines WATCH_OFF = {"watch: false"};
const std::string NOT_BACK_YET =
    "status: The firmware was written. The ZEMRO has not reported back yet - unplug it, plug it "
    "in again, and press Check again. [busy]";
const std::string NEVER_APPEARED =
    "The unit never appeared in upgrade mode. The USB cable also powers the ZEMRO, so take out "
    "BOTH the USB cable and the power lead before holding reset. Nothing was written.";
const std::string NOT_BRICKED =
    "\n\nThe unit is not bricked. The bootloader is in a separate part of the chip and was not "
    "touched. Put the ZEMRO back into upgrade mode with the six steps above and run this again.";

// The unit, its bootloader and time, all fake; the bootloader is there at once unless a test
// says otherwise.
struct World {
    FakeClock clock;
    FakeUnit unit{clock};
    FakeBootloader bootloader{clock};
    JobTimes times = JOB_TIMES;
    Recorder posted;
    std::string error;   // the text of the error the write ended with
    std::string report;  // its error report

    World() { bootloader.appears_at = 0; }

    void write(std::span<const std::uint8_t> image, const std::string& target,
               bool dry_run = false) {
        try {
            write_and_confirm(image, target, dry_run, bootloader, unit, clock, times,
                              posted.sink());
        } catch (const std::exception& e) {
            error = e.what();
            report = error_report(std::current_exception());
        }
    }
};

TEST(WriteFlow, TheConfirmationEndsInOneOfItsThreeOutcomes) {
    // clang-format off
    const struct {
        const char* name;
        std::optional<double> back_at;
        std::string answer;
        std::string target;
        Lines tail;
    } rows[] = {
        {"the unit reports the target", 3, "1.1.17", "1.1.17",
         {"log: 04D8:00CD is back on the bus", "device: 1.1.17", "bar: false",
          "log: the unit reports 1.1.17",
          "status: Updated. Your ZEMRO is running firmware 1.1.17. [ok]"}},
        {"another version", 3, "1.1.16", "1.1.17",
         {"log: 04D8:00CD is back on the bus", "device: 1.1.16", "bar: false",
          "log: the unit reports 1.1.16, expected 1.1.17",
          "status: The write finished and the unit is running 1.1.16. Expected 1.1.17 - check "
          "the details. [busy]"}},
        {"no version to expect", 3, "1.1.17", "",
         {"log: 04D8:00CD is back on the bus", "device: 1.1.17", "bar: false",
          "log: the unit reports 1.1.17, expected ?",
          "status: The write finished and the unit is running 1.1.17. Expected ? - check the "
          "details. [busy]"}},
        // The confirmation's queries go without a log: a silent unit leaves no query lines.
        {"back but silent", 3, "", "1.1.17",
         {"log: 04D8:00CD is back on the bus",
          "log: the unit is on the bus but did not answer 0xB4", "device: ", "bar: false",
          NOT_BACK_YET}},
        {"never back", std::nullopt, "1.1.17", "1.1.17",
         {"log: the unit did not come back within 45 seconds", "device: ", "bar: false",
          NOT_BACK_YET}},
    };
    // clang-format on
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        World world;
        world.unit.back_at = row.back_at;
        world.unit.answer = row.answer;
        world.write(IMAGE, row.target);
        EXPECT_EQ(world.error, "");
        EXPECT_EQ(world.posted.lines, WAITING + FOUND + WRITTEN + CONFIRMING + row.tail + BUTTON);
    }
}

TEST(WriteFlow, TheConfirmationPausesBeforeItsFirstQueryAndAsksEveryHalfSecond) {
    // The unit back at 3 s answers at the first query, after the 1.5 s pause: 0.5 s passes until
    // it is seen at 3 s, then 1.5 s.
    World back;
    back.unit.back_at = 3;
    back.unit.answer = "1.1.17";
    back.write(IMAGE, "1.1.17");
    EXPECT_DOUBLE_EQ(back.clock.elapsed(), 4.5);
    EXPECT_EQ(back.unit.queries, 1);

    // A silent unit is asked every 0.5 s until the 45 s are over.
    World silent;
    silent.unit.back_at = 3;
    silent.write(IMAGE, "1.1.17");
    EXPECT_DOUBLE_EQ(silent.clock.elapsed(), 45);
    EXPECT_EQ(silent.unit.queries, 82);  // at 4.5 s, then every 0.5 s up to 45 s
}

TEST(WriteFlow, TheLogSaysHowLongTheConfirmationActuallyWaited) {
    // clang-format off
    const struct {
        double confirm_wait;
        double present_takes;  // a slow bus makes the last pass end past the time
        std::string line;
    } rows[] = {
        {45, 0, "log: the unit did not come back within 45 seconds"},
        {1, 0, "log: the unit did not come back within 1 second"},
        // A pass that has begun is finished: 5 passes of 10.5 s.
        {45, 10, "log: the unit did not come back within 52 seconds"},
    };
    // clang-format on
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        World world;
        world.times.confirm_wait = Seconds(row.confirm_wait);
        world.unit.present_takes = Seconds(row.present_takes);
        world.write(IMAGE, "1.1.17");
        const auto& lines = world.posted.lines;
        EXPECT_NE(std::find(lines.begin(), lines.end(), row.line), lines.end());
    }
}

TEST(WriteFlow, TheWaitForUpgradeModeLastsThreeHundredSeconds) {
    // clang-format off
    const struct {
        const char* name;
        std::optional<double> appears_at;
        double found_at;  // when the write goes ahead, or the wait ends
        int tests;        // tests of the bus, one every 0.4 s from 0
        bool written;
    } rows[] = {
        {"there at once", 0, 0, 1, true},
        {"at 299 s", 299, 299.2, 749, true},
        {"seen by the first test after 300 s", 300.3, 300.4, 752, true},
        {"never", std::nullopt, 300.4, 752, false},
    };
    // clang-format on
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        World world;
        world.bootloader.appears_at = row.appears_at;
        world.unit.back_at = 0;  // the confirmation takes no time
        world.unit.answer = "1.1.17";
        world.write(IMAGE, "1.1.17");
        EXPECT_EQ(world.bootloader.tests, row.tests);
        EXPECT_EQ(world.bootloader.flashes, row.written ? 1 : 0);
        if (row.written) {
            EXPECT_EQ(world.error, "");
            EXPECT_NEAR(world.clock.elapsed(), row.found_at + 0.5 + 1.5, 1e-9);
            continue;
        }
        EXPECT_NEAR(world.clock.elapsed(), row.found_at, 1e-9);
        EXPECT_EQ(world.error, NEVER_APPEARED);
        // The watch light is stopped before the error; the steps panel stays.
        EXPECT_EQ(world.posted.lines, WAITING + WATCH_OFF);
    }
}

TEST(WriteFlow, AFailedWriteSaysTheUnitIsNotBrickedAndKeepsTheUnderlyingError) {
    World world;
    world.bootloader.flash_error = "The bootloader did not answer packet 2.";
    world.write(IMAGE, "1.1.17");
    EXPECT_EQ(world.error, "The bootloader did not answer packet 2." + NOT_BRICKED);
    // The bar shows the progress actually reached, also the value the throttle held back; the
    // steps panel stays and the button keeps its label.
    const Lines written_part = {"log: writing 112 bytes", "progress: 250", "progress: 500"};
    EXPECT_EQ(world.posted.lines, WAITING + FOUND + written_part);
    EXPECT_NE(world.report.find("ISPError: The bootloader did not answer packet 2."),
              std::string::npos)
        << world.report;
    EXPECT_TRUE(world.report.ends_with("runtime_error: The bootloader did not answer packet 2." +
                                       NOT_BRICKED))
        << world.report;
    EXPECT_EQ(world.unit.queries, 0);
}

// Another program talks to the bootloader: nothing was opened, so the person is told to wait for
// it, not that the unit survived a failed write. Also for a dry run, whose connect would restart
// the other program's numbering.
TEST(WriteFlow, ABootloaderHeldByAnotherProgramIsRefusedNamingThatProgram) {
    for (const bool dry_run : {false, true}) {
        World world;
        world.bootloader.lock_holder = "zemro-isp (process 4242)";
        world.write(IMAGE, "1.1.17", dry_run);
        EXPECT_EQ(world.error,
                  "Another program is using a unit in upgrade mode: zemro-isp (process 4242). Only "
                  "one program at a time may talk to bootloaders on this computer. Wait until it "
                  "has finished, then try again. Nothing was written.");
        EXPECT_NE(world.report.find("BootloaderBusy: Another program"), std::string::npos)
            << world.report;
        EXPECT_EQ(world.unit.queries, 0);
    }
}

TEST(WriteFlow, ADryRunStopsBeforeTheWriteAndConfirmsNothing) {
    World world;
    world.write(IMAGE, "1.1.17", true);
    EXPECT_EQ(world.error, "");
    const Lines dry_run = {"log: DRY RUN - stopping here. Nothing was written.",
                           "status: Dry run finished. Nothing was written. [ok]", "bar: false"};
    EXPECT_EQ(world.posted.lines, WAITING + FOUND + dry_run);
    EXPECT_EQ(world.unit.queries, 0);
}

TEST(WriteFlow, AnEmptyImageIsRefusedBeforeAnythingIsShown) {
    World world;
    world.write({}, "1.1.17");
    EXPECT_EQ(world.error, "no firmware image");
    EXPECT_TRUE(world.posted.lines.empty());
    EXPECT_EQ(world.bootloader.tests, 0);
}

// Progress values posted and the times at which they were posted.
struct ProgressLog {
    std::vector<int> values;
    std::vector<double> at;
};

TEST(ProgressThrottle, PostsAtMostOneValuePerIntervalAndAlwaysTheLast) {
    FakeClock clock;
    ProgressLog got;
    ProgressThrottle progress(
        [&](Message message) {
            ASSERT_TRUE(std::holds_alternative<msg::Progress>(message));
            got.values.push_back(std::get<msg::Progress>(message).value);
            got.at.push_back(clock.elapsed());
        },
        clock, JOB_TIMES.progress_every);
    // A full image as the bootloader takes it: 48 bytes in the first packet, 56 in each other,
    // one packet every 10 ms.
    const std::size_t total = 208660;
    for (std::size_t done = 48;; done = std::min(total, done + 56)) {
        progress(done, total);
        if (done == total) break;
        clock.sleep(Seconds(0.01));
    }
    ASSERT_GE(got.values.size(), 2u);
    EXPECT_EQ(got.values.front(), 0);  // 1000 * 48 / 208660, cut toward zero
    EXPECT_EQ(got.values.back(), 1000);
    EXPECT_TRUE(std::is_sorted(got.values.begin(), got.values.end()));
    // The first packet past 80 ms after the last value posts: every ninth one here.
    for (std::size_t i = 1; i + 1 < got.at.size(); ++i)
        ASSERT_NEAR(got.at[i] - got.at[i - 1], 0.09, 1e-9) << "value " << i;
    EXPECT_LE(got.at.back() - got.at[got.at.size() - 2], 0.09 + 1e-9);
}

TEST(ProgressThrottle, EdgeCasesOfTheFirstLastAndIntervalBoundary) {
    // clang-format off
    const struct {
        const char* name;
        std::vector<std::pair<double, std::pair<std::size_t, std::size_t>>>
            calls;  // at, done/total
        std::vector<int> posted;
    } rows[] = {
        {"one packet: done equals total at once", {{0, {10, 10}}}, {1000}},
        {"an empty image counts a total of 1", {{0, {0, 0}}}, {0}},
        {"exactly 80 ms later is too early", {{0, {1, 100}}, {0.08, {2, 100}}, {0.081, {3, 100}}},
         {10, 30}},
        {"slow packets all post", {{0, {1, 3}}, {0.1, {2, 3}}, {0.2, {3, 3}}}, {333, 666, 1000}},
        {"the last packet posts however soon", {{0, {1, 2}}, {0.001, {2, 2}}}, {500, 1000}},
    };
    // clang-format on
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FakeClock clock;
        std::vector<int> posted;
        ProgressThrottle progress(
            [&](Message message) { posted.push_back(std::get<msg::Progress>(message).value); },
            clock, JOB_TIMES.progress_every);
        for (const auto& [at, packet] : row.calls) {
            clock.sleep(Seconds(at - clock.elapsed()));
            progress(packet.first, packet.second);
        }
        EXPECT_EQ(posted, row.posted);
    }
}

}  // namespace
}  // namespace zemro::update::testing
