// ZEMRO_HID_RECORD: zemro-isp writes down every call it makes into the HID library, on the
// simulated unit and on the system's own library, without doing anything else differently.
#include "accounts.h"
#include "run_program.h"
#include "sim_env.h"
#include "test_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::vector<json> lines_of(const std::string& text) {
    std::vector<json> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(json::parse(line));
    return out;
}

class Recording : public ::testing::Test {
protected:
    void SetUp() override {
        dir = zemro::test::fresh_test_dir("zemro-record");
        std::ofstream(dir / "image.bin", std::ios::binary) << std::string(300, '\x5a');
        env = zemro::test::sim_unit_env(dir / "state");
        env["LD_LIBRARY_PATH"] = ZEMRO_SIMUNIT_DIR;
        env["ZEMRO_HIDAPI"] = std::nullopt;
        env["ZEMRO_SIM_TIMELINE"] = "boot@0";
    }
    void TearDown() override { fs::remove_all(dir); }

    // A full write on a fresh unit in upgrade mode.
    Finished isp(std::optional<std::string> record) {
        fs::remove_all(dir / "state");
        env["ZEMRO_HID_RECORD"] = std::move(record);
        return run_program(ZEMRO_ISP_EXE, {"--firmware", (dir / "image.bin").string(), "--write"},
                           env);
    }

    fs::path dir;
    std::map<std::string, std::optional<std::string>> env;
};

TEST_F(Recording, HoldsEveryCallOfAWriteInOrder) {
    const Finished f = isp((dir / "session.jsonl").string());
    ASSERT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(f.err, "");
    const std::vector<json> lines = lines_of(read_file(dir / "session.jsonl"));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], (json{{"recording", "ZEMRO HID calls"}, {"format", 1}}));
    EXPECT_EQ(lines[1]["call"], "open");
    EXPECT_EQ(lines[1]["vid"], "0416");
    EXPECT_EQ(lines[1]["pid"], "3f00");
    EXPECT_EQ(lines.back()["call"], "close");

    // CONNECT, SYNC, device id, version, 6 packets of image (48 + 5 * 56 >= 300), RUN_APROM: each
    // a write of 65 bytes, all but the last answered by one read of 64. The first is preceded by
    // a look for late replies that does not wait and finds none; as every reply comes in time,
    // no other packet needs one.
    int writes = 0, reads = 0, looks = 0;
    double last_t = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const json& l = lines[i];
        EXPECT_EQ(l["seq"], i);
        EXPECT_EQ(l["thread"], 1);
        EXPECT_GE(l["t"].get<double>(), last_t);
        last_t = l["t"];
        if (l["call"] == "write") {
            ++writes;
            EXPECT_EQ(l["bytes"].get<std::string>().size(), 130u);
            EXPECT_EQ(l["result"], 65);
        } else if (l["call"] == "read" && l["timeout_ms"] == 0) {
            ++looks;
            EXPECT_EQ(l["result"], 0);
            EXPECT_EQ(lines[i + 1]["call"], "write");
        } else if (l["call"] == "read") {
            ++reads;
            EXPECT_EQ(l["result"], 64);
            EXPECT_EQ(l["bytes"].get<std::string>().size(), 128u);
            EXPECT_EQ(l["timeout_ms"].is_number(), true);
        }
    }
    EXPECT_EQ(writes, 11);
    EXPECT_EQ(reads, 10);
    EXPECT_EQ(looks, 1);
    EXPECT_EQ(lines[3]["bytes"].get<std::string>().substr(0, 10), "00ae000000");  // CMD_CONNECT

    // Recording changed nothing the program printed, bar the time the write took.
    const Finished plain = isp(std::nullopt);
    const auto without_time = [](std::string text) {
        return text.substr(0, text.find("   done in "));
    };
    EXPECT_EQ(without_time(plain.out), without_time(f.out));
}

// A file that cannot be written: said once, and the program goes on as if nothing were recorded.
TEST_F(Recording, FileThatCannotBeWrittenIsReportedOnceAndChangesNothingElse) {
    for (const std::string& file :
         {(dir / "no" / "such" / "folder.jsonl").string(), std::string("/dev/full")}) {
        SCOPED_TRACE(file);
        const Finished f = isp(file);
        EXPECT_EQ(f.status, 0) << f.err;
        EXPECT_NE(f.out.find("   told the unit to start the new firmware."), std::string::npos);
        const std::string said =
            "Recording of the HID calls stopped: " + file + " cannot be written (";
        ASSERT_EQ(f.err.rfind(said, 0), 0u) << f.err;
        EXPECT_EQ(f.err.find('\n'), f.err.size() - 1) << "said more than once: " << f.err;
        EXPECT_TRUE(f.err.ends_with(").\n")) << f.err;
    }
}

// The recording holds the image: it is made new for the person alone, never through a link or
// over a file of another account's, each of which is left as it was; the person's own earlier
// recording is replaced.
TEST_F(Recording, IsMadeNewForThePersonAloneNeverThroughALinkOrOverAnotherAccountsFile) {
    const fs::path record = dir / "session.jsonl";
    const fs::path victim = dir / "victim";
    std::ofstream(victim) << "keep me\n";
    fs::create_symlink(victim, record);
    Finished f = isp(record.string());
    EXPECT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(f.err, "Recording of the HID calls stopped: " + record.string() +
                         " cannot be written (It is a symbolic link, which is never followed).\n");
    EXPECT_EQ(read_file(victim), "keep me\n");
    fs::remove(record);

    // The person's own earlier file, readable by all, gives way to a private one.
    std::ofstream(record) << "an earlier recording\n";
    fs::permissions(record, fs::perms(0644));
    f = isp(record.string());
    EXPECT_EQ(f.err, "");
    EXPECT_EQ(fs::status(record).permissions() & fs::perms::all, fs::perms(0600));
    EXPECT_EQ(lines_of(read_file(record))[0]["recording"], "ZEMRO HID calls");

    if (!zemro::test::running_as_root()) return;  // another account's file needs root
    ASSERT_EQ(::chown(victim.c_str(), zemro::test::OTHER, zemro::test::OTHER), 0);
    f = isp(victim.string());
    EXPECT_EQ(f.err, "Recording of the HID calls stopped: " + victim.string() +
                         " cannot be written (It belongs to another account).\n");
    EXPECT_EQ(read_file(victim), "keep me\n");
}

// On the system's own library (an empty bus here) the recording holds its words: the failed open
// with the library's explanation, then the listing of every device, and nothing else.
TEST_F(Recording, RealLibraryOpenFailureAndListingAreRecorded) {
    env["ZEMRO_HIDAPI"] = ZEMRO_REAL_HIDAPI;
    const Finished plain = isp(std::nullopt);
    const Finished f = isp((dir / "real.jsonl").string());
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.out, plain.out);
    EXPECT_EQ(f.err, plain.err);
    const std::vector<json> lines = lines_of(read_file(dir / "real.jsonl"));
    ASSERT_EQ(lines.size(), 3u) << read_file(dir / "real.jsonl");
    EXPECT_EQ(lines[1]["call"], "open");
    EXPECT_FALSE(lines[1].contains("handle"));
    EXPECT_FALSE(lines[1]["error"].get<std::string>().empty());
    EXPECT_EQ(lines[2]["call"], "enumerate");
    EXPECT_EQ(lines[2]["vid"], "0000");
    EXPECT_EQ(lines[2]["pid"], "0000");
    EXPECT_TRUE(lines[2]["devices"].is_array());
}

}  // namespace
