// What --all shows, apart from any unit: the closing table, and the units' lines drawn in place
// on a terminal or appended to a log.
#include "bench_console.h"
#include "bench_table.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace zemro::isp;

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

TEST(BenchConsole, OnATerminalTheLinesAreDrawnAgainInPlace) {
    std::ostringstream out;
    BenchConsole console(out, true);
    std::vector<UnitStatus> units = {unit("a", UnitStep::opening), unit("bb", UnitStep::opening)};
    console.start(units);
    const std::string first = "\r\x1b[2K   a               opening\n"
                              "\r\x1b[2K   bb              opening\n";
    EXPECT_EQ(out.str(), first);

    units[1].step = UnitStep::connecting;
    console.changed(units, 1);
    EXPECT_EQ(out.str(), first + "\x1b[2A"
                                 "\r\x1b[2K   a               opening\n"
                                 "\r\x1b[2K   bb              connecting\n");
    // Nothing that shows changed: nothing is drawn.
    const std::string before = out.str();
    console.changed(units, 1);
    EXPECT_EQ(out.str(), before);

    // A note goes above the lines, which follow it again.
    out.str("");
    console.note(units, 0, "  note: checksum echo was 0x1234, expected 0x00af");
    EXPECT_EQ(out.str(), "\x1b[2A\r\x1b[J"
                         "   a:  note: checksum echo was 0x1234, expected 0x00af\n"
                         "\r\x1b[2K   a               opening\n"
                         "\r\x1b[2K   bb              connecting\n");
}

TEST(BenchConsole, InALogEachStepAndEveryTenthPercentIsALineOfItsOwn) {
    std::ostringstream out;
    BenchConsole console(out, false);
    std::vector<UnitStatus> units = {unit("u", UnitStep::opening)};
    console.start(units);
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

    std::string expected = "   u              opening\n";
    for (int tenth = 0; tenth <= 10; ++tenth)
        expected += zemro::isp::unit_line({.path = "u",
                                           .step = UnitStep::writing,
                                           .done = static_cast<std::size_t>(tenth * 100),
                                           .total = 1000,
                                           .percent = tenth * 10},
                                          1) +
                    "\n";
    expected += "   u              written in 2.0s\n";
    EXPECT_EQ(out.str(), expected);
}

}  // namespace
