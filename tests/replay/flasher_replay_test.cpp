// zemro-isp against recorded sessions: each recording of tests/recordings replayed by the
// simulated unit must give the outcome it gave when it was recorded, a program that sends other
// bytes is caught, and a reply altered in the recording turns into the fault it stands for.
#include "corpus.h"
#include "run_program.h"
#include "sim_env.h"
#include "test_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <vector>

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

// A small image with the version marker that the unit's images carry: small, so that the
// recordings stay small.
Bytes image_of(std::size_t n) {
    Bytes image(n);
    for (std::size_t i = 0; i < n; ++i) image[i] = static_cast<std::uint8_t>(i * 13 + i / 509);
    const std::string marker = "ZEMROFW:1.1.17";
    std::copy(marker.begin(), marker.end(), image.begin() + 512);
    return image;
}

struct FlasherSession {
    const char* name;                         // the recording: tests/recordings/<name>.jsonl
    std::vector<std::string> args;            // after --firmware <image>
    std::map<std::string, std::string> unit;  // how the simulated unit played it
    int status;
    std::string out;  // a line the program printed
    std::string err;  // what it said on standard error, in part; empty: nothing at all
    bool aprom_is_image;
};

// clang-format off
const std::vector<FlasherSession> kSessions = {
    {"isp-full-write", {"--write"}, {{"ZEMRO_SIM_TURNAROUND_MS", "2"}}, 0,
     "   told the unit to start the new firmware.", "", true},
    {"isp-listing", {"--write"},
     {{"ZEMRO_SIM_TIMELINE", "app@0"},
      {"ZEMRO_SIM_EXTRA_DEVICES", "046d:c52b:Logitech:USB Receiver;1209:0001:-:"}},
     1, "   046d:c52b  Logitech USB Receiver", "could not open the ISP device", false},
    {"isp-open-fails", {"--write"}, {{"ZEMRO_SIM_OPEN_FAILS", "boot"}}, 1,
     "   0416:3f00  Nuvoton HID Transfer", "could not open the ISP device", false},
    {"isp-no-reply-device-id", {"--write"}, {{"ZEMRO_SIM_NO_REPLY", "0xb1"}}, 0,
     "   device id     unavailable (the unit did not answer command 0xb1. It is usually not in "
     "upgrade mode - see the front LED.)",
     "", true},
    {"isp-no-reply-packet", {"--write"}, {{"ZEMRO_SIM_NO_REPLY_PACKET", "10"}}, 1,
     "writing 2000 bytes to APROM. Do not disconnect anything.",
     "the unit did not answer command 0x0", false},
    {"isp-bad-echo", {"--write"}, {{"ZEMRO_SIM_BAD_ECHO", "0x1234"}}, 0,
     "  note: checksum echo was 0x1234, expected 0x", "", true},
    {"isp-vanish", {"--write"}, {{"ZEMRO_SIM_VANISH_AT_PACKET", "10"}}, 1,
     "writing 2000 bytes to APROM. Do not disconnect anything.",
     "Reading from the HID device failed: device 0416:3f00 has left the simulated bus.", false},
};
// clang-format on

void PrintTo(const FlasherSession& s, std::ostream* os) { *os << s.name; }

class FlasherReplay : public ::testing::Test {
protected:
    void SetUp() override {
        dir = zemro::test::fresh_test_dir("zemro-replay-isp");
        image = image_of(2000);
        std::ofstream(dir / "zemro-1.1.17.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()),
                   static_cast<std::streamsize>(image.size()));
        env = zemro::test::sim_unit_env(dir / "state");
        env["LD_LIBRARY_PATH"] = ZEMRO_SIMUNIT_DIR;
        env["ZEMRO_HIDAPI"] = std::nullopt;
        env["ZEMRO_SIM_TIMELINE"] = "boot@0";
    }

    void TearDown() override {
        EXPECT_FALSE(fs::exists(dir / "state" / "violations.log"))
            << read_file(dir / "state" / "violations.log");
        fs::remove_all(dir);
    }

    // The bench flasher on the simulated unit playing back `recording`.
    Finished replay(const fs::path& recording, const std::vector<std::string>& args) {
        env["ZEMRO_SIM_REPLAY"] = recording.string();
        env["ZEMRO_SIM_REPLAY_SCALE"] = zemro::test::kReplayScale;
        return run(args);
    }

    Finished run(const std::vector<std::string>& args) {
        std::vector<std::string> all = {"--firmware", (dir / "zemro-1.1.17.bin").string()};
        all.insert(all.end(), args.begin(), args.end());
        return run_program(ZEMRO_ISP_EXE, all, env);
    }

    std::string divergence() const { return read_file(dir / "state" / "divergence.log"); }

    bool aprom_is_image() const {
        return read_file(dir / "state" / "aprom.bin") == std::string(image.begin(), image.end());
    }

    fs::path dir;
    Bytes image;
    std::map<std::string, std::optional<std::string>> env;
};

class FlasherSessionReplay : public FlasherReplay,
                             public ::testing::WithParamInterface<FlasherSession> {};

// Records the session on the simulated unit when the corpus is being made, else replays it; the
// outcome must be the same either way.
TEST_P(FlasherSessionReplay, GivesTheRecordedOutcome) {
    const FlasherSession& s = GetParam();
    const fs::path recording = zemro::test::recording_of(s.name);
    Finished f;
    if (zemro::test::recording_corpus()) {
        for (const auto& [name, value] : s.unit) env[name] = value;
        env["ZEMRO_HID_RECORD"] = recording.string();
        f = run(s.args);
    } else {
        ASSERT_TRUE(fs::exists(recording)) << recording;
        f = replay(recording, s.args);
        EXPECT_EQ(divergence(), "");
    }
    EXPECT_EQ(f.status, s.status) << f.out << f.err;
    EXPECT_NE(f.out.find(s.out), std::string::npos) << f.out;
    if (s.err.empty())
        EXPECT_EQ(f.err, "");
    else
        EXPECT_NE(f.err.find(s.err), std::string::npos) << f.err;
    EXPECT_EQ(aprom_is_image(), s.aprom_is_image);
}

INSTANTIATE_TEST_SUITE_P(Corpus, FlasherSessionReplay, ::testing::ValuesIn(kSessions),
                         [](const auto& param_info) {
                             std::string name = param_info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// Another image sends other bytes from the first packet that carries image data on: the replay
// writes down both versions, answers nothing more, and the program meets a time-out.
TEST_F(FlasherReplay, ProgramThatSendsOtherBytesIsCaughtAsADivergence) {
    image[600] ^= 0xFF;
    std::ofstream(dir / "zemro-1.1.17.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));

    const Finished f = replay(zemro::test::recording_of("isp-full-write"), {"--write"});
    EXPECT_EQ(f.status, 1);
    EXPECT_NE(f.err.find("the unit did not answer command 0x0"), std::string::npos) << f.err;
    const std::string log = divergence();
    EXPECT_TRUE(std::regex_search(
        log, std::regex("the program wrote 0000000000[0-9a-f]{120} on handle 1 where the "
                        "recording has write 0000000000[0-9a-f]{120} on handle 1 \\(recorded "
                        "call \\d+, line \\d+\\)\n")))
        << log;
    EXPECT_NE(f.err.find("SIMULATED UNIT DIVERGENCE: "), std::string::npos) << f.err;
}

// One byte of one recorded reply altered: the checksum echo of the device id reply now disagrees
// with the packet, which is what the bad-echo fault plays, and the program notes it just the same.
TEST_F(FlasherReplay, OneAlteredReplyByteIsTheMatchingFault) {
    std::string text = zemro::test::text_of(zemro::test::recording_of("isp-full-write"));
    // The third read is the reply to CMD_GET_DEVICEID; its first byte is the low byte of the echo.
    std::size_t at = 0;
    for (int n = 0; n < 3; ++n) at = text.find("\"call\":\"read\"", at + 1);
    at = text.find("\"bytes\":\"", at) + 9;
    ASSERT_NE(at, std::string::npos);
    const auto low = static_cast<unsigned>(std::stoul(text.substr(at, 2), nullptr, 16));
    const auto high = static_cast<unsigned>(std::stoul(text.substr(at + 2, 2), nullptr, 16));
    char after[3];
    std::snprintf(after, sizeof after, "%02x", (low + 1) & 0xFF);
    text.replace(at, 2, after);
    const fs::path altered = dir / "altered.jsonl";
    std::ofstream(altered, std::ios::binary) << text;

    const Finished f = replay(altered, {"--write"});
    EXPECT_EQ(f.status, 0) << f.err;
    char note[64];
    std::snprintf(note, sizeof note, "  note: checksum echo was 0x%04x, expected 0x%04x",
                  high << 8 | ((low + 1) & 0xFF), high << 8 | low);
    EXPECT_NE(f.out.find(note), std::string::npos) << f.out;
    EXPECT_EQ(divergence(), "");
    EXPECT_TRUE(aprom_is_image());
}

// A file that cannot be replayed: the bus is empty and the reason is said, with its line.
TEST_F(FlasherReplay, RecordingThatDoesNotParseIsAnEmptyBusWithTheReason) {
    const std::string head = "{\"recording\":\"ZEMRO HID calls\",\"format\":1}\n";
    const std::string open =
        "{\"seq\":1,\"t\":0.5,\"call\":\"open\",\"vid\":\"0416\",\"pid\":\"3f00\",";
    // clang-format off
    const struct {
        std::string text;
        std::string why;
    } cases[] = {
        {head + open + "\"handle\":1}\n{\"seq\":2,\"t\":1,\"call\":\"write\",\"handle\":1,"
                       "\"bytes\":\"0g\",\"result\":1}\n",
         "line 3: \"bytes\" is not hex digits"},
        {head + open + "\"handle\":1}\n{\"seq\":2,\"t\":1,\"call\":\"read\",\"handle\":1,"
                       "\"ms\":1,\"result\":2,\"bytes\":\"00\"}\n",
         "line 3: \"bytes\" does not hold \"result\" bytes"},
        {head + open + "\"handle\":1}\n{\"seq\":2,\"t\":1,\"call\":\"reset\"}\n",
         "line 3: \"reset\" is not a call this replay knows"},
        {head + "{\"seq\":1,\"t\":0.5,\"call\":\"open\",\"vid\":\"416\",\"pid\":\"3f00\"}\n",
         "line 2: \"vid\" has an odd number of hex digits"},
        {head + open + "\"handle\":\"one\"}\n", "line 2: \"handle\" is not a number"},
        {head + "{\"seq\":1,\"call\":\"close\",\"handle\":1}\n", "line 2: it has no \"t\""},
        {"{\"recording\":\"ZEMRO HID calls\",\"format\":2}\n",
         "line 1: it is a recording format this replay does not know"},
        {head + "[1,2]\n", "line 2: it is not a JSON object"},
        {head + "{\"seq\":1,\n", "line 2: [json.exception.parse_error"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const fs::path broken = dir / "broken.jsonl";
        std::ofstream(broken, std::ios::binary) << c.text;
        const Finished f = replay(broken, {"--write"});
        EXPECT_EQ(f.status, 1);
        EXPECT_NE(f.err.find("cannot be replayed: " + c.why), std::string::npos) << f.err;
        EXPECT_NE(f.out.find("no device at 0416:3f00. Every HID device currently attached:"),
                  std::string::npos)
            << f.out;
    }
}

}  // namespace
