// What --all shows, apart from any unit: the closing table, and the units' lines drawn in place
// on a terminal or appended to a log.
#include "bench_console.h"
#include "bench_table.h"
#include "terminal_model.h"
#include "text_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace zemro::bench_flasher;
using zemro::TerminalSize;
using zemro::test::Terminal;

TEST(BenchTable, OneRowPerUnitInColumnsAsWideAsTheirCells) {
    const std::vector<UnitStatus> units = {
        {.path = "/dev/hidraw3",
         .step = UnitStep::written,
         .device_id = 0x01B46F11,
         .bootloader = 0x32,
         .seconds = 30.06},
        // Never identified; a message of several lines shows its first.
        {.path = "/dev/hidraw10",
         .step = UnitStep::failed,
         .failure = "Reading failed.\nMore about it.",
         .seconds = 1.26},
    };
    EXPECT_EQ(bench_table(units),
              "   unit           device id   bootloader  result           seconds\n"
              "   /dev/hidraw3   0x01b46f11  0x32        written             30.1\n"
              "   /dev/hidraw10  -           -           Reading failed.      1.3\n");
}

UnitStatus unit(const char* path, UnitStep step) { return {.path = path, .step = step}; }

TEST(BenchConsole, ALineNamesTheUnitItsDeviceIdAndItsStep) {
    UnitStatus u = unit("sim:unit1:boot", UnitStep::writing);
    u.device_id = 0x01B46F11;
    u.done = 77336;
    u.total = 208660;
    u.percent = 37;
    EXPECT_EQ(unit_line(u, 16),
              "   sim:unit1:boot    0x01b46f11  writing   37%   77336 / 208660 bytes");
    EXPECT_EQ(unit_line(unit("p", UnitStep::connecting), 1), "   p              connecting");
    u.step = UnitStep::failed;
    u.failure = "Gone.\nDetails.";
    EXPECT_EQ(unit_line(u, 14), "   sim:unit1:boot  0x01b46f11  FAILED: Gone.");
}

// The console drawing on a Terminal: what it writes goes to the terminal after every step.
struct OnTerminal {
    explicit OnTerminal(Terminal& t)
        : terminal(t), console(out, [&t]() -> std::optional<TerminalSize> { return t.size(); }) {}

    std::vector<std::string> screen() {
        terminal.feed(out.str());
        out.str("");
        return terminal.screen();
    }

    Terminal& terminal;
    std::ostringstream out;
    BenchConsole console;
};

using Screen = std::vector<std::string>;

const char* const kNoAnswer =
    "the unit did not answer command 0xae. It is usually not in upgrade mode - see the front "
    "LED.";

// In 40 columns every line is cut to 39 characters, so that each takes one row and the redraw
// moves the cursor up exactly over them: the screen holds exactly the heading and one row per
// unit after every step, a note included.
TEST(BenchConsole, AtFortyColumnsEveryLineTakesOneRowAndIsDrawnAgainInPlace) {
    Terminal terminal(40, 8);
    OnTerminal t(terminal);
    std::vector<UnitStatus> units = {unit("sim:unit1:boot", UnitStep::opening),
                                     unit("sim:unit2:boot", UnitStep::opening),
                                     unit("sim:unit3:boot", UnitStep::opening)};
    t.console.start("\nwriting 5000 bytes on 3 units.", units);
    EXPECT_EQ(t.screen(), (Screen{"", "writing 5000 bytes on 3 units.",
                                  "   sim:unit1:boot              opening",
                                  "   sim:unit2:boot              opening",
                                  "   sim:unit3:boot              opening", "", "", ""}));

    units[1].step = UnitStep::connecting;
    t.console.changed(units, 1);
    EXPECT_EQ(t.screen(), (Screen{"", "writing 5000 bytes on 3 units.",
                                  "   sim:unit1:boot              opening",
                                  "   sim:unit2:boot              connecti",
                                  "   sim:unit3:boot              opening", "", "", ""}));

    units[0].step = UnitStep::writing;
    units[0].device_id = 0x01B46F11;
    units[0].done = 1840;
    units[0].total = 5000;
    units[0].percent = 36;
    t.console.changed(units, 0);
    EXPECT_EQ(t.screen(), (Screen{"", "writing 5000 bytes on 3 units.",
                                  "   sim:unit1:boot  0x01b46f11  writing",
                                  "   sim:unit2:boot              connecti",
                                  "   sim:unit3:boot              opening", "", "", ""}));

    units[2].step = UnitStep::failed;
    units[2].failure = kNoAnswer;
    t.console.changed(units, 2);
    EXPECT_EQ(t.screen(), (Screen{"", "writing 5000 bytes on 3 units.",
                                  "   sim:unit1:boot  0x01b46f11  writing",
                                  "   sim:unit2:boot              connecti",
                                  "   sim:unit3:boot              FAILED:", "", "", ""}));

    // A note goes above the lines in full, over as many rows as it takes; the lines follow.
    t.console.note(units, 0, "  note: checksum echo was 0x1234, expected 0x00af");
    EXPECT_EQ(
        t.screen(),
        (Screen{"", "writing 5000 bytes on 3 units.", "   sim:unit1:boot:  note: checksum echo",
                "was 0x1234, expected 0x00af", "   sim:unit1:boot  0x01b46f11  writing",
                "   sim:unit2:boot              connecti",
                "   sim:unit3:boot              FAILED:", ""}));

    units[0].step = UnitStep::written;
    units[0].seconds = 2.5;
    t.console.changed(units, 0);
    EXPECT_EQ(
        t.screen(),
        (Screen{"", "writing 5000 bytes on 3 units.", "   sim:unit1:boot:  note: checksum echo",
                "was 0x1234, expected 0x00af", "   sim:unit1:boot  0x01b46f11  written",
                "   sim:unit2:boot              connecti",
                "   sim:unit3:boot              FAILED:", ""}));
}

// The cut never splits a character: a path of two-byte letters is cut after a whole one.
TEST(BenchConsole, ALineIsCutBetweenCharacters) {
    Terminal terminal(12, 5);
    OnTerminal t(terminal);
    t.console.start(
        "bench", {unit("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9",
                       UnitStep::opening)});
    EXPECT_EQ(
        t.screen(),
        (Screen{"bench", "   \xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", "",
                "", ""}));
}

// More units than the terminal has rows for: moving up over them would leave the screen, so the
// lines are appended as in a log, each step once, and the cursor never moves up.
TEST(BenchConsole, WithFewerRowsThanUnitsTheLinesAreAppended) {
    Terminal terminal(40, 4);
    OnTerminal t(terminal);
    std::vector<UnitStatus> units;
    for (const char* path : {"u1", "u2", "u3", "u4", "u5"})
        units.push_back(unit(path, UnitStep::opening));
    t.console.start("bench of 5", units);
    EXPECT_EQ(t.screen(), (Screen{"   u3              opening", "   u4              opening",
                                  "   u5              opening", ""}));
    units[0].step = UnitStep::writing;
    units[0].total = 1000;
    units[0].done = 50;
    units[0].percent = 5;
    t.console.changed(units, 0);
    units[0].done = 60;
    units[0].percent = 6;  // the same tenth: no new line
    t.console.changed(units, 0);
    EXPECT_EQ(t.screen(),
              (Screen{"   u5              opening", "   u1              writing    5%      50",
                      " / 1000 bytes", ""}));
    units[3].step = UnitStep::failed;
    units[3].failure = "Gone.";
    t.console.changed(units, 3);
    EXPECT_EQ(t.screen(), (Screen{"   u1              writing    5%      50", " / 1000 bytes",
                                  "   u4              FAILED: Gone.", ""}));
}

// A terminal made narrower while the lines stand: the rows already drawn may have changed, so
// the lines are drawn afresh below at the new width rather than over rows that are not theirs.
TEST(BenchConsole, AfterAResizeTheLinesAreDrawnAfreshAtTheNewWidth) {
    Terminal terminal(40, 9);
    OnTerminal t(terminal);
    std::vector<UnitStatus> units = {unit("sim:unit1:boot", UnitStep::opening),
                                     unit("sim:unit2:boot", UnitStep::opening)};
    t.console.start("bench", units);
    EXPECT_EQ(t.screen(),
              (Screen{"bench", "   sim:unit1:boot              opening",
                      "   sim:unit2:boot              opening", "", "", "", "", "", ""}));
    terminal.resize(30, 9);
    units[1].step = UnitStep::identifying;
    t.console.changed(units, 1);
    EXPECT_EQ(t.screen(), (Screen{"bench", "   sim:unit1:boot", "   sim:unit2:boot",
                                  "   sim:unit1:boot", "   sim:unit2:boot", "", "", "", ""}));
    units[1].step = UnitStep::writing;
    units[1].device_id = 0x01B46F11;
    t.console.changed(units, 1);
    EXPECT_EQ(t.screen(),
              (Screen{"bench", "   sim:unit1:boot", "   sim:unit2:boot", "   sim:unit1:boot",
                      "   sim:unit2:boot  0x01b46f11", "", "", "", ""}));
}

// Outside a terminal each step is a line of its own, and during the write every tenth percent.
TEST(BenchConsole, InALogEachStepAndEveryTenthPercentIsALineOfItsOwn) {
    std::ostringstream out;
    BenchConsole console(out, {});
    std::vector<UnitStatus> units = {unit("u", UnitStep::opening)};
    console.start("\nwriting 1000 bytes to APROM on 1 unit at once.", units);
    units[0].step = UnitStep::writing;
    units[0].total = 1000;
    for (int done = 0; done <= 1000; done += 5) {
        units[0].done = static_cast<std::size_t>(done);
        units[0].percent = done / 10;
        console.changed(units, 0);
    }
    units[0].step = UnitStep::written;
    units[0].seconds = 2.0;
    console.changed(units, 0);

    EXPECT_EQ(out.str(), "\nwriting 1000 bytes to APROM on 1 unit at once.\n"
                         "   u              opening\n"
                         "   u              writing    0%       0 / 1000 bytes\n"
                         "   u              writing   10%     100 / 1000 bytes\n"
                         "   u              writing   20%     200 / 1000 bytes\n"
                         "   u              writing   30%     300 / 1000 bytes\n"
                         "   u              writing   40%     400 / 1000 bytes\n"
                         "   u              writing   50%     500 / 1000 bytes\n"
                         "   u              writing   60%     600 / 1000 bytes\n"
                         "   u              writing   70%     700 / 1000 bytes\n"
                         "   u              writing   80%     800 / 1000 bytes\n"
                         "   u              writing   90%     900 / 1000 bytes\n"
                         "   u              writing  100%    1000 / 1000 bytes\n"
                         "   u              written in 2.0s\n");
}

// A path or a failure from outside cannot move the cursor or clear the screen.
TEST(BenchConsole, ControlCharactersOfAPathOrAFailureAreReplaced) {
    UnitStatus u = unit("a\x1b[2Jb", UnitStep::failed);
    u.failure = "bad\rname\x07";
    EXPECT_EQ(unit_line(u, 6),
              "   a\xef\xbf\xbd[2Jb              FAILED: bad\xef\xbf\xbdname\xef\xbf\xbd");
}

}  // namespace
