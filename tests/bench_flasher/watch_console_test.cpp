// What a watch shows and keeps, apart from any unit: its screen drawn in place on a terminal at
// 120 and 40 columns, its lines in a log, the table that ends it, the record's line of an attempt,
// and which units a look at the bus takes.
#include "watch_console.h"
#include "appearances.h"
#include "attempt_record.h"
#include "attempt_text.h"
#include "bench_table.h"
#include "sim_env.h"
#include "terminal_model.h"
#include "text_helpers.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

namespace {

using namespace zemro::bench_flasher;
using zemro::TerminalSize;
using zemro::WallClock;
using zemro::test::Terminal;
using Screen = std::vector<std::string>;

const FlashImage kImage{.name = "zemro-1.1.17.bin",
                        .bytes = std::vector<std::uint8_t>(208660),
                        .sum = 0x1f1d,
                        .sha256 = "3a7bd3e2c1f0" + std::string(52, '0')};

UnitStatus attempt(std::size_t number, UnitStep step) {
    return {.path = "sim:unit" + std::to_string(number) + ":boot",
            .step = step,
            .device_id = 0x01B46F11,
            .attempt = number};
}

UnitStatus writing(std::size_t number, std::size_t done) {
    UnitStatus u = attempt(number, UnitStep::writing);
    u.wrote = true;
    u.done = done;
    u.total = 208660;
    u.percent = static_cast<int>(done * 100 / 208660);
    return u;
}

UnitStatus failed_at(std::size_t number, std::size_t done, const char* why) {
    UnitStatus u = writing(number, done);
    u.step = UnitStep::failed;
    u.failure = why;
    return u;
}

// The console drawing on a Terminal: what it writes goes to the terminal after every step.
struct OnWatchTerminal {
    OnWatchTerminal(Terminal& t, bool dry_run = false)
        : terminal(t),
          console(
              out, [&t]() -> std::optional<TerminalSize> { return t.size(); }, kImage, dry_run) {}

    Screen screen() {
        terminal.feed(out.str());
        out.str("");
        return terminal.screen();
    }

    Terminal& terminal;
    std::ostringstream out;
    WatchConsole console;
};

using zemro::test::SIM_UNIT_LEFT;

// A line as a terminal `columns` wide shows it, one column kept free, without trailing blanks.
std::string cut(const std::string& line, std::size_t columns) {
    return std::string(zemro::trim_end(line.substr(0, columns - 1)));
}

// Wide enough for every line whole: the heading, the counts, each unit being written, then the
// attempts that ended, newest first, each drawn again in place as it changes.
TEST(WatchConsole, At120ColumnsTheScreenHasTheImageTheCountsAndEachAttempt) {
    Terminal terminal(120, 10);
    OnWatchTerminal t(terminal);
    std::vector<UnitStatus> all;
    t.console.start(all);
    EXPECT_EQ(t.screen(),
              (Screen{"   image  zemro-1.1.17.bin  checksum 1f1d  sha-256 3a7bd3e2c1f0",
                      "   0 written, 0 failed, 0 being written", "", "", "", "", "", "", "", ""}));

    all.push_back(attempt(1, UnitStep::opening));
    all[0].device_id.reset();
    t.console.arrived(all, 0);
    all[0] = writing(1, 77336);
    t.console.changed(all, 0);
    all.push_back(attempt(2, UnitStep::connecting));
    all[1].device_id.reset();
    t.console.arrived(all, 1);
    EXPECT_EQ(t.screen(),
              (Screen{"   image  zemro-1.1.17.bin  checksum 1f1d  sha-256 3a7bd3e2c1f0",
                      "   0 written, 0 failed, 2 being written",
                      "   #1  sim:unit1:boot  0x01b46f11  writing   37%   77336 / 208660 bytes",
                      "   #2  sim:unit2:boot              connecting", "", "", "", "", "", ""}));

    all[1] = failed_at(2, 77112, SIM_UNIT_LEFT);
    t.console.changed(all, 1);
    all[0].step = UnitStep::written;
    all[0].seconds = 30.06;
    t.console.changed(all, 0);
    all.push_back(attempt(3, UnitStep::identifying));
    t.console.arrived(all, 2);
    EXPECT_EQ(
        t.screen(),
        (Screen{"   image  zemro-1.1.17.bin  checksum 1f1d  sha-256 3a7bd3e2c1f0",
                "   1 written, 1 failed, 1 being written",
                "   #3  sim:unit3:boot  0x01b46f11  identifying",
                "   #1  sim:unit1:boot  0x01b46f11  written in 30.1s",
                cut(std::string("   #2  sim:unit2:boot  0x01b46f11  FAILED at 36 %, 77 112 of "
                                "208 660 bytes: ") +
                        SIM_UNIT_LEFT,
                    120),
                "", "", "", "", ""}));

    // Ctrl+C: the screen says so, under the counts, until the last unit is done.
    t.console.stopping(all, "Stopping: no new unit is taken.\nPress Ctrl+C again.");
    all[2].step = UnitStep::dry_run;
    t.console.changed(all, 2);
    EXPECT_EQ(
        t.screen(),
        (Screen{"   image  zemro-1.1.17.bin  checksum 1f1d  sha-256 3a7bd3e2c1f0",
                "   1 written, 1 failed, 0 being written", "   Stopping: no new unit is taken.",
                "   Press Ctrl+C again.",
                "   #3  sim:unit3:boot  0x01b46f11  dry run, wrote nothing",
                "   #1  sim:unit1:boot  0x01b46f11  written in 30.1s",
                cut(std::string("   #2  sim:unit2:boot  0x01b46f11  FAILED at 36 %, 77 112 of "
                                "208 660 bytes: ") +
                        SIM_UNIT_LEFT,
                    120),
                "", "", ""}));
}

// In 40 columns every line is cut to 39 characters, so that each takes one row and the redraw
// moves the cursor up exactly over them; the last attempts take the rows that the terminal's
// height leaves, the newest first, and a note goes above the screen.
TEST(WatchConsole, At40ColumnsEveryLineTakesOneRowAndTheLastAttemptsFitTheHeight) {
    // Six attempts written, a seventh being written.
    const auto play = [](WatchConsole& console) {
        std::vector<UnitStatus> all;
        console.start(all);
        for (std::size_t n = 1; n <= 6; ++n) {
            all.push_back(attempt(n, UnitStep::opening));
            console.arrived(all, n - 1);
            all.back().step = UnitStep::written;
            all.back().seconds = static_cast<double>(n);
            console.changed(all, n - 1);
        }
        all.push_back(writing(7, 1000));
        console.arrived(all, 6);
        return all;
    };
    const auto line = [](std::size_t n, const char* step) {
        return cut(zemro::printf_text("   #%zu  sim:unit%zu:boot  0x01b46f11  %s", n, n, step), 40);
    };
    const std::string heading = cut("   image  zemro-1.1.17.bin  checksum 1f1d", 40);
    const std::string counts = "   6 written, 0 failed, 1 being written";

    Terminal short_one(40, 8);
    OnWatchTerminal on_short(short_one);
    play(on_short.console);
    EXPECT_EQ(on_short.screen(),
              (Screen{heading, counts, line(7, "writing"), line(6, "written"), line(5, "written"),
                      line(4, "written"), line(3, "written"), ""}));

    Terminal tall(40, 12);
    OnWatchTerminal on_tall(tall);
    const std::vector<UnitStatus> all = play(on_tall.console);
    on_tall.console.note(all, 6, "  note: checksum echo was 0x1234, expected 0x00af");
    EXPECT_EQ(on_tall.screen(),
              (Screen{"   #7 sim:unit7:boot:  note: checksum ec", "ho was 0x1234, expected 0x00af",
                      heading, counts, line(7, "writing"), line(6, "written"), line(5, "written"),
                      line(4, "written"), line(3, "written"), line(2, "written"),
                      line(1, "written"), ""}));
}

// A terminal too short for the heading and every unit being written: the lines are appended as in
// a log, each with its time, and the cursor never moves up.
TEST(WatchConsole, WhenTheUnitsBeingWrittenDoNotFitTheLinesAreAppended) {
    Terminal terminal(100, 4);
    std::ostringstream out;
    WatchConsole console(
        out, [&terminal]() -> std::optional<TerminalSize> { return terminal.size(); }, kImage,
        false, [] { return WallClock::time_point{}; });
    std::vector<UnitStatus> all = {attempt(1, UnitStep::connecting),
                                   attempt(2, UnitStep::connecting)};
    console.arrived(all, 0);
    console.arrived(all, 1);
    EXPECT_EQ(out.str().find("\x1b["), std::string::npos) << out.str();
    terminal.feed(out.str());
    EXPECT_EQ(
        terminal.screen(),
        (Screen{"1970-01-01T00:00:00.000Z  #1  sim:unit1:boot  0x01b46f11  connecting",
                "1970-01-01T00:00:00.000Z  #2  sim:unit2:boot  0x01b46f11  connecting", "", ""}));
}

// Outside a terminal every step of an attempt is a line with its time, every tenth of a write
// once; the counts follow each end, and a unit leaving and Ctrl+C are lines of their own.
TEST(WatchConsole, InALogEveryLineBeginsWithItsTime) {
    std::ostringstream out;
    auto moment =
        WallClock::time_point{} + std::chrono::hours(24 * 20806) + std::chrono::milliseconds(54321);
    WatchConsole console(out, {}, kImage, false, [&moment] { return moment; });
    std::vector<UnitStatus> all;
    console.start(all);
    all.push_back(attempt(1, UnitStep::opening));
    all[0].device_id.reset();
    console.arrived(all, 0);
    moment += std::chrono::milliseconds(1500);
    for (std::size_t done : {48u, 10000u, 20000u, 25000u}) {
        all[0] = writing(1, done);
        console.changed(all, 0);
    }
    all[0] = failed_at(1, 25000, SIM_UNIT_LEFT);
    console.changed(all, 0);
    console.left(all, "sim:unit1:boot");
    console.stopping(all, "Stopping: no new unit is taken.\nPress Ctrl+C again.");
    EXPECT_EQ(out.str(),
              "2026-12-19T00:00:54.321Z  image  zemro-1.1.17.bin  checksum 1f1d  sha-256 "
              "3a7bd3e2c1f0\n"
              "2026-12-19T00:00:54.321Z  #1  sim:unit1:boot              opening\n"
              "2026-12-19T00:00:55.821Z  #1  sim:unit1:boot  0x01b46f11  writing    0%      48 / "
              "208660 bytes\n"
              "2026-12-19T00:00:55.821Z  #1  sim:unit1:boot  0x01b46f11  writing   11%   25000 / "
              "208660 bytes\n"
              "2026-12-19T00:00:55.821Z  #1  sim:unit1:boot  0x01b46f11  FAILED at 11 %, 25 000 "
              "of 208 660 bytes: " +
                  std::string(SIM_UNIT_LEFT) +
                  "\n"
                  "2026-12-19T00:00:55.821Z  0 written, 1 failed, 0 being written\n"
                  "2026-12-19T00:00:55.821Z  sim:unit1:boot left the bus.\n"
                  "2026-12-19T00:00:55.821Z  Stopping: no new unit is taken.\n"
                  "2026-12-19T00:00:55.821Z  Press Ctrl+C again.\n");
}

TEST(AttemptText, HowFarAFailedWriteGot) {
    // clang-format off
    const std::tuple<std::size_t, std::size_t, const char*> cases[] = {
        {0, 208660, "failed at 0 %, 0 of 208 660 bytes"},
        {77112, 208660, "failed at 36 %, 77 112 of 208 660 bytes"},
        {999, 1000, "failed at 99 %, 999 of 1 000 bytes"},
        {0, 0, "failed at 0 %, 0 of 0 bytes"},
        {1234567, 1234567, "failed at 100 %, 1 234 567 of 1 234 567 bytes"},
    };
    // clang-format on
    for (const auto& [done, total, text] : cases) {
        UnitStatus u = failed_at(1, done, "Gone.");
        u.total = total;
        EXPECT_EQ(how_far(u), text);
        EXPECT_EQ(result_text(u, true), std::string(text) + ": Gone.");
    }
    // Before its write began a failure is its message alone, as in a bench's table.
    UnitStatus early = attempt(1, UnitStep::failed);
    early.failure = "Could not open it.\nMore.";
    EXPECT_EQ(how_far(early), "");
    EXPECT_EQ(result_text(early, true), "Could not open it.");
    EXPECT_EQ(step_text(early, true), "FAILED: Could not open it.");
    EXPECT_EQ(step_text(failed_at(1, 48, "Gone."), false), "FAILED: Gone.");
}

TEST(WatchTable, NumbersEachAttemptAndSaysHowFarAFailedWriteGot) {
    UnitStatus first = attempt(9, UnitStep::written);
    first.bootloader = 0x32;
    first.seconds = 30.06;
    UnitStatus second = failed_at(10, 77112, "Gone.");
    second.seconds = 12.34;
    second.device_id.reset();
    EXPECT_EQ(bench_table({first, second}, {.numbered = true, .how_far = true}),
              "    #  unit             device id   bootloader  result                            "
              "              seconds\n"
              "    9  sim:unit9:boot   0x01b46f11  0x32        written                           "
              "                 30.1\n"
              "   10  sim:unit10:boot  -           -           failed at 36 %, 77 112 of 208 660 "
              "bytes: Gone.     12.3\n");
}

// The record's line: what the unit never said is null, as is the failure of a success; a unit
// left alone is told from one that failed; text that is not UTF-8 is recorded all the same.
TEST(AttemptLine, EveryFieldOfTheAttemptAndItsImage) {
    UnitStatus u = attempt(3, UnitStep::failed);
    u.device_id.reset();
    u.left_alone = true;
    u.failure = "left alone, since it did not say its device id.";
    u.path = "/dev/hidraw\xff";
    u.started = WallClock::time_point{} + std::chrono::milliseconds(1766156708123);
    u.seconds = 3.00049;
    const std::string line = attempt_line(u, kImage);
    ASSERT_TRUE(line.ends_with("}\n")) << line;
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line";
    const nlohmann::json j = nlohmann::json::parse(line);
    EXPECT_EQ(j["started"], "2025-12-19T15:05:08.123Z");
    EXPECT_EQ(j["attempt"], 3);
    EXPECT_EQ(j["unit"], "/dev/hidraw\xef\xbf\xbd");
    EXPECT_TRUE(j["device_id"].is_null());
    EXPECT_TRUE(j["bootloader"].is_null());
    EXPECT_EQ(j["image"], "zemro-1.1.17.bin");
    EXPECT_EQ(j["size"], 208660);
    EXPECT_EQ(j["checksum"], "1f1d");
    EXPECT_EQ(j["sha256"], kImage.sha256);
    EXPECT_EQ(j["result"], "left alone");
    EXPECT_EQ(j["failure"], u.failure);
    EXPECT_EQ(j["bytes_written"], 0);
    EXPECT_EQ(j["seconds"], 3.0);

    u = attempt(4, UnitStep::written);
    u.bootloader = 0;
    u.done = 208660;
    const nlohmann::json written = nlohmann::json::parse(attempt_line(u, kImage));
    EXPECT_EQ(written["result"], "written");
    EXPECT_TRUE(written["failure"].is_null());
    EXPECT_EQ(written["device_id"], "0x01b46f11");
    EXPECT_EQ(written["bootloader"], "0x00");
    EXPECT_EQ(written["bytes_written"], 208660);
}

// A look at the bus, again and again: what each one takes and what it finds gone.
TEST(Appearances, AUnitIsTakenOnceEachTimeItArrives) {
    using Paths = std::vector<std::string>;
    Appearances seen;
    const auto look = [&seen](const Paths& listed) {
        const Appearances::Changes c = seen.look(listed);
        return std::pair(c.arrived, c.left);
    };

    EXPECT_EQ(look({"a", "b"}), std::pair(Paths{"a", "b"}, Paths{}));
    seen.taken("a");
    seen.taken("b");
    // Being written, or failed and still there: not taken again.
    EXPECT_EQ(look({"a", "b"}), std::pair(Paths{}, Paths{}));
    EXPECT_FALSE(seen.ended("b"));
    EXPECT_EQ(look({"a", "b", "c"}), std::pair(Paths{"c"}, Paths{}));
    seen.taken("c");
    // b, ended, has gone: it left; a, still running, is gone too, and counts as left once it ends.
    EXPECT_EQ(look({"c"}), std::pair(Paths{}, Paths{"b"}));
    EXPECT_EQ(look({"a", "c"}), std::pair(Paths{}, Paths{}));
    EXPECT_TRUE(seen.ended("a"));
    // Back, each is a new arrival; c, which never left, is not.
    EXPECT_FALSE(seen.ended("c"));
    EXPECT_EQ(look({"a", "b", "c"}), std::pair(Paths{"a", "b"}, Paths{}));
    // Listed twice by the bus, a path is one arrival.
    Appearances fresh;
    EXPECT_EQ(fresh.look({"x", "x"}).arrived, Paths{"x"});
}

}  // namespace
