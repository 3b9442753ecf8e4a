// zemro-isp --watch run as a program on a simulated production line: units that arrive one after
// another, each written once each time it arrives, beside those still being written; --count;
// and Ctrl+C, once (the write in progress finishes, no new unit is taken) and twice (at once).
#include "program_fixture.h"

#include "sim_env.h"
#include "text_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

namespace {

using namespace zemro::test;

// The watch's closing table: each row after its heading, as cells split at runs of two spaces.
std::vector<std::vector<std::string>> table_rows(const std::string& out) {
    const std::vector<std::string> lines = lines_of(out);
    const std::regex heading(R"( +# +unit +device id +bootloader +result +seconds)");
    auto at = std::find_if(lines.begin(), lines.end(),
                           [&](const std::string& l) { return std::regex_match(l, heading); });
    std::vector<std::vector<std::string>> rows;
    if (at == lines.end()) return rows;
    for (auto it = at + 1; it != lines.end() && !it->empty(); ++it) {
        const std::string row(zemro::trim(*it));
        std::vector<std::string> cells;
        const std::regex gap("  +");
        for (std::sregex_token_iterator c(row.begin(), row.end(), gap, -1), end; c != end; ++c)
            cells.push_back(*c);
        rows.push_back(cells);
    }
    return rows;
}

// The number, unit and result of each row.
std::vector<std::vector<std::string>> attempts_in(const std::string& out) {
    std::vector<std::vector<std::string>> attempts;
    for (const auto& row : table_rows(out))
        attempts.push_back(row.size() == 6 ? std::vector<std::string>{row[0], row[1], row[4]}
                                           : row);
    return attempts;
}

using Attempts = std::vector<std::vector<std::string>>;

using zemro::test::SIM_UNIT_LEFT;
const char* const kHeld =
    "Could not open the HID device 0416:3f00 at sim:unit3:boot: device 0416:3f00 is held by "
    "another program.";

class Watch : public BenchProgram {};

// Four units arrive on a line a third of a second apart. The second leaves mid-write and fails
// alone, saying how far it got; the third cannot be opened and, as it stays in upgrade mode, is
// left alone: the fourth attempt is the fourth unit. The others are written whole, each once.
TEST_F(Watch, UnitsArrivingOnALineAreEachWrittenOnceAsTheyCome) {
    env["ZEMRO_SIM_UNITS"] = "4";
    env["ZEMRO_SIM_ARRIVE_EVERY"] = "0.3";
    env["ZEMRO_SIM_UNIT2_VANISH_AT_PACKET"] = "20";
    env["ZEMRO_SIM_UNIT3_OPEN_FAILS"] = "boot";
    const Bytes image = image_of(8000);  // 143 packets: 48 bytes, then 142 of 56
    const auto file = save("zemro-1.1.17.bin", image);
    const Finished f = run({"--firmware", file.string(), "--write", "--watch", "--count", "4"});
    EXPECT_EQ(f.status, 1) << f.err;

    // 19 packets answered before the 20th found the unit gone: 48 + 18 x 56 bytes.
    const std::string stopped =
        std::string("failed at 13 %, 1 056 of 8 000 bytes: ") + SIM_UNIT_LEFT;
    EXPECT_EQ(attempts_in(f.out), (Attempts{{"1", "sim:unit1:boot", "written"},
                                            {"2", "sim:unit2:boot", stopped},
                                            {"3", "sim:unit3:boot", kHeld},
                                            {"4", "sim:unit4:boot", "written"}}))
        << f.out;
    EXPECT_NE(f.out.find("\n4 attempts: 2 written, 2 failed.\n"), std::string::npos) << f.out;
    EXPECT_EQ(f.err, "#2 sim:unit2:boot: " + stopped + "\n#3 sim:unit3:boot: " + kHeld +
                         "\n2 of 4 attempts failed. A unit that failed is taken again once it has "
                         "left the bus and come back in upgrade mode.\n");

    for (const int unit : {1, 4}) {
        EXPECT_EQ(aprom(unit), as_text(image)) << "unit " << unit;
        EXPECT_EQ(packets(unit).size(), 4u + 143u + 1u) << "unit " << unit << " written twice?";
    }
    EXPECT_EQ(packets(2).size(), 4u + 20u);
    EXPECT_TRUE(packets(3).empty());

    // Not a terminal: after the heading, every line of the watch begins with its time, and the
    // failed write's line says how far it got.
    EXPECT_NE(f.out.find("\n   sha-256   "), std::string::npos) << f.out;
    EXPECT_NE(f.out.find("\nwaiting for units in upgrade mode at 0416:3f00; each one is written as "
                         "it arrives (8000 bytes to APROM), until 4 attempts have ended.\n"),
              std::string::npos)
        << f.out;
    const std::vector<std::string> lines = lines_of(f.out);
    auto at = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.starts_with("Do not disconnect a unit");
    });
    ASSERT_NE(at, lines.end()) << f.out;
    const std::regex timed(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z  .+)");
    std::size_t timed_lines = 0;
    for (++at; at != lines.end() && !at->empty(); ++at, ++timed_lines)
        EXPECT_TRUE(std::regex_match(*at, timed)) << *at;
    EXPECT_GT(timed_lines, 8u);
    EXPECT_NE(f.out.find("Z  #2  sim:unit2:boot  0x01b46f11  FAILED at 13 %, 1 056 of 8 000 "
                         "bytes: "),
              std::string::npos)
        << f.out;
    EXPECT_NE(f.out.find("Z  2 written, 2 failed, 0 being written\n"), std::string::npos) << f.out;
    EXPECT_EQ(f.out.find('\x1b'), std::string::npos);
}

// Written, restarted into its firmware and taken out of upgrade mode, the unit has left; put into
// upgrade mode again it is a new arrival, and written again.
TEST_F(Watch, AUnitThatLeavesAndComesBackIsWrittenAgain) {
    const Bytes image = image_of(3000);
    const auto file = save("x.bin", image);
    Started& started = start({"--firmware", file.string(), "--write", "--watch", "--count", "2"});
    ASSERT_TRUE(output_shows(started, "Z  sim:unit1:boot left the bus.\n")) << output_of(started);
    put_in_upgrade_mode(1);
    ASSERT_TRUE(ended_within(started, std::chrono::seconds(60))) << "the second write never came";
    const Finished f = finish(started);
    EXPECT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(attempts_in(f.out),
              (Attempts{{"1", "sim:unit1:boot", "written"}, {"2", "sim:unit1:boot", "written"}}))
        << f.out;
    const std::vector<std::string> sent = packets(1);
    EXPECT_EQ(
        std::count_if(sent.begin(), sent.end(),
                      [](const std::string& l) { return l.find("cmd=0xa0") != std::string::npos; }),
        2);
    EXPECT_EQ(aprom(1), as_text(image));
}

// A dry run watches the same way and writes nothing; --count ends it.
TEST_F(Watch, ADryRunReadsEachUnitAsItComesAndWritesNothing) {
    env["ZEMRO_SIM_UNITS"] = "2";
    env["ZEMRO_SIM_ARRIVE_EVERY"] = "0.2";
    const auto file = save("x.bin", image_of(3000));
    const Finished f = run({"--firmware", file.string(), "--watch", "--count", "2"});
    EXPECT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(attempts_in(f.out),
              (Attempts{{"1", "sim:unit1:boot", "dry run"}, {"2", "sim:unit2:boot", "dry run"}}))
        << f.out;
    EXPECT_NE(f.out.find("\n2 attempts: 2 read, 0 failed.\n"), std::string::npos) << f.out;
    for (const int unit : {1, 2}) {
        EXPECT_EQ(packets(unit).size(), 4u);
        EXPECT_FALSE(std::filesystem::exists(unit_state(unit) / "aprom.bin"));
    }
}

#ifndef _WIN32
// The first Ctrl+C stops taking units: the write in progress finishes, and a unit that arrives
// after it is not taken. With no unit being written, it ends the watch at once.
TEST_F(Watch, CtrlCStopsTakingUnitsAndLetsTheWriteInProgressFinish) {
    env["ZEMRO_SIM_UNITS"] = "2";
    env["ZEMRO_SIM_UNIT1_PAUSE_AT_PACKET"] = "6";
    env["ZEMRO_SIM_UNIT2_TIMELINE"] = "none@0";
    const Bytes image = image_of(3000);
    const auto file = save("x.bin", image);
    Started& started = start({"--firmware", file.string(), "--write", "--watch"});
    ASSERT_TRUE(file_appears(started, unit_state(1) / "paused")) << read_file(started.err_path);
    interrupt(started);
    ASSERT_TRUE(output_shows(started, "Z  Stopping: no new unit is taken; the writes in progress "
                                      "finish.\n") &&
                output_shows(started, "Z  Press Ctrl+C again to end at once.\n"))
        << output_of(started);
    put_in_upgrade_mode(2);
    go_on(1);
    ASSERT_TRUE(ended_within(started, std::chrono::seconds(60))) << "the watch did not end";
    Finished f = finish(started);
    EXPECT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(attempts_in(f.out), (Attempts{{"1", "sim:unit1:boot", "written"}})) << f.out;
    EXPECT_EQ(aprom(1), as_text(image));
    EXPECT_TRUE(packets(2).empty()) << "a unit was taken after Ctrl+C";

    env["ZEMRO_SIM_UNIT1_PAUSE_AT_PACKET"] = std::nullopt;
    env["ZEMRO_SIM_TIMELINE"] = "none@0";
    env["ZEMRO_SIM_UNITS"] = "1";
    std::filesystem::remove_all(dir / "state");
    Started& idle = start({"--firmware", file.string(), "--write", "--watch"});
    ASSERT_TRUE(output_shows(idle, "Ctrl+C stops taking units.\n"));
    interrupt(idle);
    ASSERT_TRUE(ended_within(idle, std::chrono::seconds(30))) << "Ctrl+C did not end the watch";
    f = finish(idle);
    EXPECT_EQ(f.status, 0) << f.err;
    EXPECT_TRUE(f.out.ends_with("\nNo unit arrived.\n")) << f.out;
}

// A second Ctrl+C ends the program at once, as Ctrl+C does without a watch: the write stays half
// done, no table follows, and the record has no line for the attempt that never ended.
TEST_F(Watch, ASecondCtrlCEndsAtOnce) {
    env["ZEMRO_SIM_PAUSE_AT_PACKET"] = "6";
    const Bytes image = image_of(3000);
    const auto file = save("x.bin", image);
    const auto record = dir / "line.jsonl";
    Started started =
        start({"--firmware", file.string(), "--write", "--watch", "--record", record.string()});
    ASSERT_TRUE(file_appears(started, unit_state(1) / "paused")) << read_file(started.err_path);
    interrupt(started);
    ASSERT_TRUE(output_shows(started, "Press Ctrl+C again to end at once.\n"));
    interrupt(started);
    ASSERT_TRUE(ended_within(started, std::chrono::seconds(30)))
        << "a second Ctrl+C did not end the program";
    const Finished f = finish(started);
    EXPECT_EQ(f.status, -1) << "ended by the signal, as Ctrl+C ends a program: " << f.err;
    EXPECT_TRUE(table_rows(f.out).empty()) << f.out;
    EXPECT_NE(aprom(1), as_text(image));
    EXPECT_EQ(read_file(record), "");
}
#endif

// --watch excludes --all, and --count needs --watch: both are bad command lines. A --count that
// is not a number of attempts is refused before any device work.
TEST_F(Watch, OptionsThatDoNotGoTogetherAreABadCommandLine) {
    const auto file = save("x.bin", image_of(100));
    // clang-format off
    const std::pair<std::vector<std::string>, const char*> bad[] = {
        {{"--watch", "--all"}, "zemro-isp: error: --watch and --all exclude each other\n"},
        {{"--count", "3"}, "zemro-isp: error: --count needs --watch\n"},
        {{"--all", "--count=2"}, "zemro-isp: error: --count needs --watch\n"},
    };
    // clang-format on
    for (const auto& [args, error] : bad) {
        std::vector<std::string> words = {"--firmware", file.string()};
        words.insert(words.end(), args.begin(), args.end());
        const Finished f = run(words);
        EXPECT_EQ(f.status, 2) << args[0];
        EXPECT_TRUE(f.err.ends_with(error)) << f.err;
        EXPECT_EQ(f.out, "");
    }
    for (const char* count : {"0", "-1", "two", "1.5"}) {
        const Finished f = run({"--firmware", file.string(), "--watch", "--count", count});
        EXPECT_EQ(f.status, 1) << count;
        EXPECT_EQ(f.err, std::string("The --count value \"") + count +
                             "\" is not a number of attempts. Give a whole number of 1 or more, "
                             "such as 10.\n");
    }
    // An empty value is no value, as for every option.
    env["ZEMRO_SIM_TIMELINE"] = "none@0";
    const Finished f = run({"--firmware", file.string(), "--all", "--count="});
    EXPECT_EQ(f.status, 1);
    EXPECT_NE(f.out.find("no device at 0416:3f00"), std::string::npos) << f.out;
    EXPECT_TRUE(packets(1).empty());
}

}  // namespace
