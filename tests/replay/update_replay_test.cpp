// The updater's window against recorded sessions: the real Updater on Qt's offscreen platform and
// a real HTTPS server, with the unit played back from tests/recordings. Each replay must end with
// the status, the log lines and the APROM that the session had when it was recorded.
//
// One session per process: the recording starts with the program's first HID call, and the
// replay keeps its place in the recording for the life of the process.
#include "corpus.h"
#include "update_fixture.h"

namespace zemro::ui::testing {

namespace {

const char* const kNotReportedBack =
    "The firmware was written. The ZEMRO has not reported back yet - unplug it, plug it in "
    "again, and press Check again.";

const char* const kNoVersion =
    "Connect the ZEMRO and check again, or use \"Install a firmware file...\" if it is already in "
    "upgrade mode.";

struct UpdateSession {
    const char* name;  // the recording: tests/recordings/<name>.jsonl
    bool check_only;   // the session ends with the check
    bool dry_run;
    std::map<std::string, std::string> unit;         // how the simulated unit played it
    std::map<std::string, std::string> after_check;  // faults that began once the check was done
    std::string status;            // the last status; a leading "..." matches its end only
    std::vector<std::string> log;  // lines the log must hold
    bool aprom_is_image;
};

// clang-format off
const std::vector<UpdateSession> kSessions = {
    {"update-full", false, false, {}, {}, "Updated. Your ZEMRO is running firmware 1.1.17.",
     {"unit reports: 1.1.16", "device id 0x01B46F11, bootloader 0x32", "writing 3000 bytes",
      "told the unit to start the new firmware", "the unit reports 1.1.17"},
     true},
    {"update-dry-run", false, true, {}, {}, "Dry run finished. Nothing was written.",
     {"device id 0x01B46F11, bootloader 0x32", "DRY RUN - stopping here. Nothing was written."},
     false},
    {"update-app-silent", false, false, {}, {{"ZEMRO_SIM_APP_SILENT", "1"}}, kNotReportedBack,
     {"the unit is on the bus but did not answer 0xB4"}, true},
    {"update-never-back", false, false, {}, {{"ZEMRO_SIM_NEVER_BACK", "1"}}, kNotReportedBack, {}, true},
    {"update-vanish", false, false, {{"ZEMRO_SIM_VANISH_AT_PACKET", "20"}}, {},
     "...Put the ZEMRO back into upgrade mode with the six steps above and run this again.", {},
     false},
    {"update-check-app-held", true, false, {{"ZEMRO_SIM_OPEN_FAILS", "app"}}, {}, kNoVersion,
     {"  could not read the running version: Could not open the HID device 04d8:00cd: device "
      "04d8:00cd is held by another program."},
     false},
    {"update-check-app-vanishes", true, false, {{"ZEMRO_SIM_APP_VANISH_AFTER_QUERY", "1"}}, {},
     kNoVersion,
     {"  could not read the running version: Reading from the HID device failed: device "
      "04d8:00cd has left the simulated bus."},
     false},
};
// clang-format on

void PrintTo(const UpdateSession& s, std::ostream* os) { *os << s.name; }

class UpdateReplay : public UpdateTest, public ::testing::WithParamInterface<UpdateSession> {};

bool status_matches(const std::string& status, const std::string& expected) {
    if (expected.starts_with("...")) return status.ends_with(expected.substr(3));
    return status == expected;
}

// Records the session on the simulated unit when the corpus is being made, else replays it; the
// outcome must be the same either way.
TEST_P(UpdateReplay, GivesTheRecordedOutcome) {
    const UpdateSession& s = GetParam();
    const fs::path recording = test::recording_of(s.name);
    const bool recording_now = test::recording_corpus();
    // A small image keeps the recording small.
    image = firmware_image("1.1.17", 3000);
    publish(image, {});
    // Replayed, a unit that never answers again shows it within half a second of the confirmation;
    // the replay holds no more of the bus than the program asks for.
    if (!recording_now) setup.times.confirm_wait = Seconds(0.5);
    make_with(model::WindowArgs{.dry_run = s.dry_run, .demo = {}});
    if (recording_now) {
        for (const auto& [name, value] : s.unit) ::setenv(name.c_str(), value.c_str(), 1);
        ::setenv("ZEMRO_HID_RECORD", recording.c_str(), 1);
    } else {
        ASSERT_TRUE(fs::exists(recording)) << recording;
        ::setenv("ZEMRO_SIM_REPLAY", recording.c_str(), 1);
        ::setenv("ZEMRO_SIM_REPLAY_SCALE", test::kReplayScale, 1);
    }

    if (s.check_only) {
        btn()->click();
    } else {
        check_and_expect_offer();
        if (recording_now) {
            for (const auto& [name, value] : s.after_check)
                ::setenv(name.c_str(), value.c_str(), 1);
            update_through_upgrade_mode();
        } else {
            // The replayed bootloader may be there before the steps are ever drawn.
            btn()->click();
        }
    }
    ASSERT_TRUE(pump_until([&] { return status_matches(status_text(), s.status); }, 60000))
        << status_text();
    ASSERT_TRUE(pump_until([&] { return !w->is_busy(); }));
    for (const std::string& line : s.log) EXPECT_TRUE(logged(line)) << line;
    EXPECT_EQ(aprom_is(image), s.aprom_is_image);
    EXPECT_EQ(read_file(state / "divergence.log"), "");
}

INSTANTIATE_TEST_SUITE_P(Corpus, UpdateReplay, ::testing::ValuesIn(kSessions),
                         [](const auto& param_info) {
                             std::string name = param_info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace

// The published image differs from the recorded one in a byte, so the updater writes other
// bytes than the recording has: the replay writes down the divergence and answers nothing more,
// and the write fails as it would with a unit that stopped answering.
TEST_F(UpdateTest, ReplayCatchesAnUpdaterThatSendsOtherBytes) {
    image = firmware_image("1.1.17", 3000);
    image[2500] ^= 0x5A;
    publish(image, {});
    ::setenv("ZEMRO_SIM_REPLAY", test::recording_of("update-full").c_str(), 1);
    ::setenv("ZEMRO_SIM_REPLAY_SCALE", test::kReplayScale, 1);
    check_and_expect_offer();
    btn()->click();
    ASSERT_TRUE(
        pump_until([&] { return !w->is_busy() && dot_colour() == QColor("#c0392b"); }, 60000))
        << status_text();
    EXPECT_TRUE(status_text().ends_with("run this again.")) << status_text();
    const std::string divergence = read_file(state / "divergence.log");
    EXPECT_NE(divergence.find("the program wrote 00"), std::string::npos) << divergence;
    EXPECT_NE(divergence.find("where the recording has write 00"), std::string::npos) << divergence;
}

}  // namespace zemro::ui::testing
