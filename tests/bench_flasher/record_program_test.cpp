// zemro-isp --record run as a program on the simulated unit: one JSON line per attempt, read back
// with the JSON library and compared field by field with what the units went through; appended
// across runs, never rewritten; and a file that cannot be opened ends the run before any unit is.
#include "program_fixture.h"

#include "clock.h"
#include "platform_text.h"
#include "sha256.h"
#include "text_helpers.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <regex>

namespace {

using namespace zemro::test;
using nlohmann::json;

std::vector<json> records_in(const std::filesystem::path& file) {
    std::vector<json> records;
    for (const std::string& line : lines_of(read_file(file))) records.push_back(json::parse(line));
    return records;
}

std::uint16_t sum_of(const Bytes& bytes) {
    unsigned sum = 0;
    for (const std::uint8_t b : bytes) sum += b;
    return static_cast<std::uint16_t>(sum);
}

class Record : public BenchProgram {
protected:
    // What every line says of the image and the program.
    void expect_image(const json& line, const std::string& name, const Bytes& image) const {
        EXPECT_EQ(line["image"], name);
        EXPECT_EQ(line["size"], image.size());
        EXPECT_EQ(line["checksum"], zemro::printf_text("%04x", sum_of(image)));
        EXPECT_EQ(line["sha256"], zemro::sha256_hex(image));
        EXPECT_EQ(line["program_version"], ZEMRO_PROJECT_VERSION);
    }
    // A start between `before` and `after`, as UTC text with milliseconds.
    static void expect_started_between(const json& line, zemro::WallClock::time_point before,
                                       zemro::WallClock::time_point after) {
        const std::string started = line["started"];
        EXPECT_TRUE(
            std::regex_match(started, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")))
            << started;
        using std::chrono::floor, std::chrono::milliseconds;
        EXPECT_GE(started, zemro::utc_text(floor<milliseconds>(before)));
        EXPECT_LE(started, zemro::utc_text(after));
    }
};

// A single unit written, then a bench of three in a second run whose second unit leaves mid-write
// and whose third cannot be opened: four lines, the first as the first run left it.
TEST_F(Record, EveryAttemptIsALineOfJsonAppendedAcrossRuns) {
    const auto record = dir / "production.jsonl";
    const Bytes first = image_of(2000);
    const auto first_file = save("zemro-1.1.16.bin", first);
    const auto before_first = zemro::WallClock::now();
    Finished f = run({"--firmware", first_file.string(), "--write", "--record", record.string()});
    const auto after_first = zemro::WallClock::now();
    ASSERT_EQ(f.status, 0) << f.err;
    // The image block names the image by its SHA-256 too, to compare with the record.
    EXPECT_NE(
        f.out.find("   checksum  " + zemro::printf_text("%04x", sum_of(first)) +
                   "   <- NuvoISP shows this too\n   sha-256   " + zemro::sha256_hex(first) + "\n"),
        std::string::npos)
        << f.out;
    const std::string first_run = read_file(record);
    std::vector<json> lines = records_in(record);
    ASSERT_EQ(lines.size(), 1u) << first_run;
    {
        const json& one = lines[0];
        expect_started_between(one, before_first, after_first);
        EXPECT_EQ(one["attempt"], 1);
        EXPECT_EQ(one["unit"], "sim:unit1:boot");
        EXPECT_EQ(one["device_id"], "0x01b46f11");
        EXPECT_EQ(one["bootloader"], "0x32");
        expect_image(one, "zemro-1.1.16.bin", first);
        EXPECT_EQ(one["result"], "written");
        EXPECT_TRUE(one["failure"].is_null());
        EXPECT_EQ(one["bytes_written"], first.size());
        EXPECT_EQ(aprom(1), as_text(first));
        EXPECT_GE(one["seconds"].get<double>(), 0.0);
        // The keys in the order a person reads them.
        std::vector<std::string> keys;
        const nlohmann::ordered_json in_order = nlohmann::ordered_json::parse(first_run);
        for (const auto& [key, value] : in_order.items()) keys.push_back(key);
        EXPECT_EQ(keys, (std::vector<std::string>{"started", "attempt", "unit", "device_id",
                                                  "bootloader", "image", "size", "checksum",
                                                  "sha256", "result", "failure", "bytes_written",
                                                  "seconds", "program_version"}));
    }

    std::filesystem::remove_all(dir / "state");
    env["ZEMRO_SIM_UNITS"] = "3";
    env["ZEMRO_SIM_UNIT2_VANISH_AT_PACKET"] = "10";
    env["ZEMRO_SIM_UNIT3_OPEN_FAILS"] = "boot";
    const Bytes second = image_of(5000);
    const auto second_file = save("zemro-1.1.17.bin", second);
    const auto before_second = zemro::WallClock::now();
    f = run({"--firmware", second_file.string(), "--write", "--all", "--record", record.string()});
    const auto after_second = zemro::WallClock::now();
    EXPECT_EQ(f.status, 1);
    EXPECT_TRUE(read_file(record).starts_with(first_run)) << "an earlier line was rewritten";
    lines = records_in(record);
    ASSERT_EQ(lines.size(), 4u) << read_file(record);
    // The lines of one run come as its attempts end; each attempt once.
    std::map<int, json> by_attempt;
    for (std::size_t i = 1; i < lines.size(); ++i) by_attempt[lines[i]["attempt"]] = lines[i];
    ASSERT_EQ(by_attempt.size(), 3u);
    for (auto& [attempt, line] : by_attempt) {
        SCOPED_TRACE(attempt);
        expect_started_between(line, before_second, after_second);
        EXPECT_EQ(line["unit"], zemro::printf_text("sim:unit%d:boot", attempt));
        expect_image(line, "zemro-1.1.17.bin", second);
    }
    EXPECT_EQ(by_attempt[1]["result"], "written");
    EXPECT_EQ(by_attempt[1]["bytes_written"], second.size());
    EXPECT_EQ(aprom(1), as_text(second));

    // The unit that left had stored the image up to where the record says, and not the next
    // packet's bytes: 9 packets answered, 48 + 8 x 56 bytes.
    EXPECT_EQ(by_attempt[2]["result"], "failed");
    EXPECT_EQ(by_attempt[2]["failure"],
              "Reading from the HID device failed: device 0416:3f00 has left the simulated bus.");
    const std::size_t stored = by_attempt[2]["bytes_written"];
    EXPECT_EQ(stored, 48u + 8u * 56u);
    EXPECT_EQ(aprom(2).substr(0, stored), as_text(second).substr(0, stored));
    EXPECT_NE(aprom(2).substr(stored, 56), as_text(second).substr(stored, 56));
    EXPECT_EQ(by_attempt[2]["device_id"], "0x01b46f11");
    EXPECT_EQ(by_attempt[2]["bootloader"], "0x32");

    // Never opened, so it never said who it is.
    EXPECT_EQ(by_attempt[3]["result"], "failed");
    EXPECT_TRUE(by_attempt[3]["device_id"].is_null());
    EXPECT_TRUE(by_attempt[3]["bootloader"].is_null());
    EXPECT_EQ(by_attempt[3]["failure"],
              "Could not open the HID device 0416:3f00 at sim:unit3:boot: device 0416:3f00 is "
              "held by another program.");
    EXPECT_EQ(by_attempt[3]["bytes_written"], 0);
    EXPECT_TRUE(aprom(3).empty());
}

// A single unit that is not there is an attempt that failed; a dry run is one that read the unit.
TEST_F(Record, ADryRunAndAMissingUnitAreAttemptsToo) {
    const auto record = dir / "bench.jsonl";
    const Bytes image = image_of(100);
    const auto file = save("x.bin", image);
    Finished f = run({"--firmware", file.string(), "--record", record.string()});
    ASSERT_EQ(f.status, 0) << f.err;
    env["ZEMRO_SIM_TIMELINE"] = "none@0";
    f = run({"--firmware", file.string(), "--write", "--record", record.string()});
    EXPECT_EQ(f.status, 1);

    const std::vector<json> lines = records_in(record);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["result"], "dry run");
    EXPECT_EQ(lines[0]["unit"], "sim:unit1:boot");
    EXPECT_EQ(lines[0]["bytes_written"], 0);
    EXPECT_EQ(lines[1]["result"], "failed");
    EXPECT_TRUE(lines[1]["unit"].is_null());
    EXPECT_TRUE(lines[1]["device_id"].is_null());
    EXPECT_TRUE(lines[1]["failure"].get<std::string>().starts_with(
        "could not open the ISP device - nothing is answering at 0416:3f00.\n"))
        << lines[1]["failure"];
}

// The record is opened before any unit: one that cannot be opened ends every kind of run there,
// with the reason, and nothing reaches a unit.
TEST_F(Record, AFileThatCannotBeOpenedEndsTheRunBeforeAnyUnitIsOpened) {
    const auto file = save("x.bin", image_of(100));
    const auto missing = dir / "no such folder" / "line.jsonl";
    for (const std::vector<std::string>& mode :
         {std::vector<std::string>{"--write"}, {"--write", "--all"}, {"--write", "--watch"}}) {
        std::vector<std::string> args = {"--firmware", file.string(), "--record", missing.string()};
        args.insert(args.end(), mode.begin(), mode.end());
        const Finished f = run(args);
        EXPECT_EQ(f.status, 1) << mode.back();
        EXPECT_EQ(f.err, "Could not open the record file " + zemro::utf8_from_path(missing) +
                             ": No such file or directory.\n");
        EXPECT_EQ(f.out.find("opened"), std::string::npos) << f.out;
        EXPECT_EQ(f.out.find("waiting"), std::string::npos) << f.out;
        EXPECT_TRUE(packets(1).empty());
        EXPECT_FALSE(std::filesystem::exists(missing));
    }
}

#ifndef _WIN32
// A record that takes no more lines (a full disk, here /dev/full): the unit's write stands, the
// run fails and says which attempt is missing from the record, and a watch stops taking units.
TEST_F(Record, ALineThatCannotBeWrittenFailsTheRunAndStopsAWatch) {
    const Bytes image = image_of(500);
    const auto file = save("x.bin", image);
    Finished f = run({"--firmware", file.string(), "--write", "--record", "/dev/full"});
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.err,
              "Could not add attempt 1 to the record file /dev/full: No space left on device.\n");
    EXPECT_EQ(aprom(1), as_text(image));

    std::filesystem::remove_all(dir / "state");
    env["ZEMRO_SIM_UNITS"] = "2";
    env["ZEMRO_SIM_UNIT2_TIMELINE"] = "none@0,boot@60";
    f = run({"--firmware", file.string(), "--write", "--watch", "--record", "/dev/full"});
    EXPECT_EQ(f.status, 1);
    EXPECT_NE(f.out.find("Z  Stopping: no new unit is taken; the writes in progress finish.\n"),
              std::string::npos)
        << f.out;
    EXPECT_NE(f.out.find("\n1 attempt: 1 written, 0 failed.\n"), std::string::npos) << f.out;
    EXPECT_EQ(f.err,
              "Could not add attempt 1 to the record file /dev/full: No space left on device.\n");
}
#endif

}  // namespace
