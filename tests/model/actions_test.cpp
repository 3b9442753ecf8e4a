// The person's actions on the model: the primary button, installing a file, the watch light,
// the demo states and the job runner that every job goes through.
#include "model_fixture.h"

#include "error_report.h"
#include "file_version.h"
#include "run_program.h"
#include "test_dir.h"

#include <filesystem>
#include <fstream>

namespace zemro::model::testing {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Builds the whole text of the install question, so that the tests compare it character for
// character, line breaks included. Callers say themselves whether the file counts as older. The
// expected warning therefore never comes from the version logic under test.
std::string question(const std::string& file, std::size_t size, const std::string& sum,
                     const std::string& on_unit, const std::string& installing, bool older) {
    std::string text = "This will replace the firmware on your ZEMRO.\n\n";
    text += "File:      " + file + "\n";
    text += "Size:      " + std::to_string(size) + " bytes\n";
    text += "Checksum:  " + sum + "\n";
    text += "On unit:   " + on_unit + "\n";
    text += "Installing: " + installing + "\n\n";
    // The warning stands between the facts and the closing "Continue?", and only for an older
    // file. A reinstall, a newer file or an unknown version gets the plain text.
    if (older)
        text += "THIS IS OLDER THAN WHAT IS ON YOUR UNIT. Going back a version is sometimes "
                "right, but it is not an update.\n\n";
    return text + "Continue?";
}

TEST(FileVersion, TakenFromTheNameAfterAV) {
    // clang-format off
    const std::pair<const char*, const char*> cases[] = {
        {"fw-V1.2.3.bin", "1.2.3"}, {"fw_v2.0.bin", "2.0"},     {"V7.bin", ""},
        {"V1.2.3.4.5.bin", "1.2.3.4"}, {"dev1.2.bin", "1.2"},   {"1.2.3.bin", ""},
        {"V7.bin-v3.1", "3.1"},     {"firmware.bin", ""},
    };
    // clang-format on
    for (const auto& [name, version] : cases)
        EXPECT_EQ(version_in_file_name(name), version) << name;
}

// Adds real files on disk to the model fixture, because picking a file reads its size and checksum
// from the bytes themselves.
class PickFileTest : public ModelTest {
protected:
    // The base fixture is set up first, then the directory is made fresh, so files from an earlier
    // run cannot change an outcome.
    void SetUp() override {
        ModelTest::SetUp();
        dir = test::fresh_test_dir("zemro-model-pick");
    }
    void TearDown() override { fs::remove_all(dir); }

    // Writes the bytes under the given name and returns the full path, as an open dialog would.
    // The stream is a temporary that is closed at the end of its statement, so the contents are on
    // disk before the path is handed out. Binary mode keeps the size exact where text mode would
    // translate line ends. An empty vector gives an empty file.
    std::string file(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const fs::path path = dir / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }

    fs::path dir;
};

// Every way a picked file can go, with the unit on 1.1.13 as the last check saw it.
TEST_F(PickFileTest, EachOutcomeOfPickingAFile) {
    // The three bytes give the "0126" in every question below: 97 + 98 + 99 = 294, which is 0x126,
    // shown as four hex digits.
    const std::vector<std::uint8_t> abc = {'a', 'b', 'c'};
    struct Case {
        const char* name;
        std::optional<std::string> picked;  // none: the dialog is cancelled
        std::optional<bool> ok;             // none: no question is asked
        // The exact text expected, or empty when the dialog is cancelled before a question can be
        // asked.
        std::string question;
        bool writes;
        // The version the session should aim for, looked at only when the file is written. It is
        // empty when the name holds no version, although the question then says "unknown".
        std::string target;
    };
    // Building the table also writes the files. 1.1.9 against 1.1.13 shows that versions compare
    // number by number: as text, "1.1.9" would sort after "1.1.13" and the warning would be lost.
    // "1.2" against "1.1.13" shows that a shorter version can be the newer one.
    const std::vector<Case> cases = {
        {"cancelled dialog", std::nullopt, std::nullopt, "", false, ""},
        {"older file, confirmed", file("fw-V1.1.9.bin", abc), true,
         question("fw-V1.1.9.bin", 3, "0126", "1.1.13", "1.1.9", true), true, "1.1.9"},
        {"the same version is a reinstall", file("fw-v1.1.13.bin", abc), true,
         question("fw-v1.1.13.bin", 3, "0126", "1.1.13", "1.1.13", false), true, "1.1.13"},
        {"newer file", file("fw-V1.2.bin", abc), true,
         question("fw-V1.2.bin", 3, "0126", "1.1.13", "1.2", false), true, "1.2"},
        {"no version in the name", file("firmware.bin", abc), true,
         question("firmware.bin", 3, "0126", "1.1.13", "unknown", false), true, ""},
        {"question cancelled", file("fw-V1.1.9.bin", abc), false,
         question("fw-V1.1.9.bin", 3, "0126", "1.1.13", "1.1.9", true), false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hold_jobs = true;  // the write waits, so what the pick itself did can be seen
        make();
        // Gives the unit a reported version. Without it each question would say "unknown" and no
        // file could count as older.
        apply(msg::Device{"1.1.13"});
        dialogs->open_answers = {c.picked};
        // An answer is queued only where a question is due. FakeDialogs takes an empty list as
        // Cancel, so a missing answer can never start a write.
        if (c.ok) dialogs->ok_answers = {*c.ok};
        dialogs->questions.clear();
        // Taken after the version is applied, so that the comparison at the end sees only lines
        // the pick itself added.
        const Lines before = shown().lines;

        m->on_pick_file();
        // at() throws when no dialog was opened, which fails the test instead of reading past the
        // end.
        EXPECT_EQ(dialogs->asked.at(0), "open: Choose a firmware file");
        EXPECT_EQ(dialogs->open_types.at(0), "ZEMRO firmware *.bin, All files *.*");
        if (c.ok)
            EXPECT_EQ(dialogs->questions, Lines{c.question});
        else
            EXPECT_TRUE(dialogs->questions.empty());
        // The image, the running flag and the started job go together: a confirmed file sets all
        // three, and either kind of cancel leaves all three unset.
        EXPECT_EQ(m->session().has_image(), c.writes);
        EXPECT_EQ(shown().job_running, c.writes);
        EXPECT_EQ(jobs_started, c.writes ? 1 : 0);
        if (c.writes) {
            EXPECT_EQ(m->session().target(), c.target);
            EXPECT_EQ(shown().lines.back(),
                      "Chosen file: " + *c.picked + " (3 bytes, checksum 0126)");
        } else {
            EXPECT_EQ(shown().lines, before);
        }
    }
}

TEST_F(PickFileTest, AnUnreadableFileIsNamedInRedAndChangesNothingElse) {
    // Two ways to be unreadable: a path that does not exist, and a directory, which some systems
    // let a program open and refuse only at the read.
    for (const std::string& path : {(dir / "gone.bin").string(), dir.string()}) {
        SCOPED_TRACE(path);
        make();
        const Lines before = shown().lines;
        dialogs->open_answers = {path};
        m->on_pick_file();
        EXPECT_TRUE(shown().status.starts_with("Could not read that file: ")) << shown().status;
        // The status must be longer than its prefix, so a reason has to follow the colon.
        EXPECT_GT(shown().status.size(), std::string("Could not read that file: ").size());
        EXPECT_EQ(shown().state, State::bad);
        EXPECT_EQ(shown().lines, before);
        // One check for three flags: the log stays closed, no job starts and no image is kept.
        EXPECT_FALSE(shown().expanded || shown().job_running || m->session().has_image());
        EXPECT_TRUE(dialogs->questions.empty());
    }
}

TEST_F(PickFileTest, WithoutAVersionFromTheUnitItIsUnknownAndNeverOlder) {
    // A demo state shows versions, but the unit has reported none.
    make({.demo = "available"});
    // The demo shows 1.1.16 as the unit's version, and 1.0 would be older than that. The question
    // still says "unknown" and carries no warning, because the comparison uses the version the
    // unit reported and not the one on show.
    dialogs->open_answers = {file("fw-V1.0.bin", {})};
    dialogs->ok_answers = {true};
    m->on_pick_file();
    EXPECT_EQ(dialogs->questions,
              Lines{question("fw-V1.0.bin", 0, "0000", "unknown", "1.0", false)});
    // The empty file passed the question; the write refuses it before showing the steps.
    m->_pump();
    EXPECT_EQ(shown().status, "no firmware image");
    EXPECT_TRUE(shown().placed.empty());
    EXPECT_FALSE(shown().job_running);
    EXPECT_EQ(bench.bus_tests, 0);
}

TEST_F(ModelTest, ThePrimaryButtonStartsWhatItsActionSaysWhateverItsLabel) {
    hold_jobs = true;
    m->on_primary();  // "Check again"
    ASSERT_EQ(held.size(), 1u);
    // The held job is run by hand, and the pump then applies its messages. Until "done" has been
    // applied the model counts the job as running and would ignore the next press.
    held.back()();
    m->_pump();
    EXPECT_EQ(fetch->asked, Lines{MANIFEST_URL});

    // The label and the action disagree on purpose: if the label decided, the second press would
    // fetch the manifest again.
    apply(msg::Button{PrimaryAction::update, "Check again"});
    m->on_primary();
    ASSERT_EQ(held.size(), 2u);
    hold_jobs = false;
    bench.upgrade_mode();
    held.back()();
    // The list covers both jobs. The update adds only the image address, so it relies on the
    // manifest the earlier check fetched.
    EXPECT_EQ(fetch->asked, (Lines{MANIFEST_URL, IMAGE_URL}));
}

TEST_F(ModelTest, TheWatchLightPollsOnlyWhileAskedAndTurnsGreen) {
    EXPECT_FALSE(m->_watch());  // not asked: nothing polls
    EXPECT_EQ(bench.bus_tests, 0);

    EXPECT_FALSE(shown().watch_poll.due);

    // Applying "watch" only schedules the first poll, at once: no bus I/O inside the pump.
    apply(msg::Watch{true});
    EXPECT_EQ(bench.bus_tests, 0);
    // Kept so that the next schedule can be compared with this one by its serial number.
    const PollSchedule first = shown().watch_poll;
    EXPECT_TRUE(first.due);
    EXPECT_EQ(first.delay_ms, 0);
    // Reads the text and the light's colour together from the current state. It must be called
    // again after each poll, since it returns a copy.
    const auto watch_look = [&] {
        return std::pair(describe(shown(), Control::watch_text), watch_colour(shown().watch_found));
    };
    EXPECT_TRUE(m->_watch());
    EXPECT_EQ(bench.bus_tests, 1);
    EXPECT_EQ(watch_look().first.text, "Waiting for the unit...");
    EXPECT_EQ(watch_look().first.fg, ColourRole::muted);
    EXPECT_EQ(std::string(watch_look().second), "#d79a2b");
    // The next poll after 700 ms, as a new request.
    EXPECT_EQ(shown().watch_poll, (PollSchedule{first.serial + 1, true, 700}));

    bench.upgrade_mode();
    // Finding the unit does not end the series: the poll still returns true.
    EXPECT_TRUE(m->_watch());
    EXPECT_TRUE(shown().watch_found);
    EXPECT_EQ(watch_look().first.text, "Unit found in upgrade mode.");
    EXPECT_EQ(watch_look().first.fg, ColourRole::ink);
    EXPECT_EQ(std::string(watch_look().second), "#2e9451");

    // "watch" false: the next poll ends the series and the light keeps its look.
    apply(msg::Watch{false});
    // The unit is taken away before the last call. Had that call looked at the bus, the light
    // would have lost its green; the count of 2 below confirms that only the two earlier polls
    // did.
    bench.booted = false;
    EXPECT_FALSE(m->_watch());
    EXPECT_FALSE(shown().watch_poll.due);
    EXPECT_TRUE(shown().watch_found);
    EXPECT_EQ(bench.bus_tests, 2);

    // A later "watch" true asks for a poll at once, which shows the bus.
    apply(msg::Watch{true});
    EXPECT_EQ(shown().watch_poll.delay_ms, 0);
    EXPECT_TRUE(m->_watch());
    EXPECT_FALSE(shown().watch_found);
}

TEST_F(ModelTest, DemoStatesSetTheirLookAndStartNoJob) {
    // clang-format off
    const struct {
        // Names are matched with their case. "Done" is as unknown as "nonsense": both keep the
        // start status "Checking..." but still show the demo versions and name themselves in the
        // log.
        const char* name;
        const char* device;
        const char* server;
        std::string status;
        State state;
        PrimaryAction action;
        std::vector<Piece> placed;
        bool expanded;
    } cases[] = {
        {"up-to-date", "1.1.16", "1.1.16", "Your firmware is up to date.", State::ok,
         PrimaryAction::check, {}, false},
        {"available", "1.1.16", "1.1.17", "Firmware 1.1.17 is available. Your unit is on 1.1.16.",
         State::busy, PrimaryAction::update, {}, false},
        {"writing", "1.1.16", "1.1.17", "Writing firmware. Do not disconnect anything.",
         State::busy, PrimaryAction::check, {Piece::bar}, false},
        {"upgrade", "1.1.16", "1.1.17",
         "Put the ZEMRO into upgrade mode using the steps below. This will start on its own.",
         State::busy, PrimaryAction::check, {Piece::steps}, false},
        {"done", "1.1.17", "1.1.17", "Updated. Your ZEMRO is running firmware 1.1.17.", State::ok,
         PrimaryAction::check, {}, false},
        {"error", "1.1.16", "1.1.17",
         "The unit never appeared in upgrade mode. The USB cable also powers the ZEMRO, so take "
         "out BOTH the USB cable and the power lead before holding reset. Nothing was written.",
         State::bad, PrimaryAction::check, {}, true},
        {"Done", "1.1.16", "1.1.17", "Checking...", State::idle, PrimaryAction::check, {}, false},
        {"nonsense", "1.1.16", "1.1.17", "Checking...", State::idle, PrimaryAction::check, {},
         false},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bench.upgrade_mode();  // even with a unit in upgrade mode, the light does not poll
        make({.demo = c.name}, true);
        EXPECT_EQ(shown().device, c.device);
        EXPECT_EQ(shown().server, c.server);
        EXPECT_EQ(shown().status, c.status);
        EXPECT_EQ(shown().state, c.state);
        EXPECT_EQ(shown().primary_action, c.action);
        EXPECT_EQ(shown().primary_label,
                  c.action == PrimaryAction::update ? "Update firmware" : "Check again");
        EXPECT_EQ(shown().placed, c.placed);
        if (!c.placed.empty() && c.placed[0] == Piece::bar) {
            EXPECT_EQ(shown().bar_value, 620);
        }
        EXPECT_EQ(shown().expanded, c.expanded);
        EXPECT_EQ(shown().lines.size(), 3u);
        EXPECT_EQ(shown().lines.back(), std::string("demo state: ") + c.name);
        EXPECT_FALSE(shown().job_running || shown().watching || shown().watch_found);
        // The versions on show never become the unit's reported version, so later decisions cannot
        // rest on demo data.
        EXPECT_TRUE(m->device_version().empty());
        EXPECT_EQ(jobs_started, 0);
        EXPECT_EQ(bench.bus_tests, 0);
    }
}

TEST_F(ModelTest, AFailingJobLogsItsReportThenFailsInRedThenIsDone) {
    hold_jobs = true;
    // Sets the label that the last part of the test expects to find unchanged after the failure.
    apply(update::update_firmware_button());
    // Throws one error inside another, so the report has a cause and an outcome to show. The job
    // is held, so nothing is thrown yet.
    m->start([] {
        try {
            raise("The download was cut short.");
        } catch (...) {
            raise_nested("The download does not match its published SHA-256. Nothing was written.");
        }
    });
    // The flag is set by start() itself, before the job's body has run. That is what makes the
    // refusals below possible.
    EXPECT_TRUE(shown().job_running);
    // A second start while one runs is refused without a trace.
    m->start([] { ADD_FAILURE() << "a second job ran"; });
    m->on_primary();
    m->on_pick_file();
    EXPECT_EQ(held.size(), 1u);
    // Picking a file is refused before its dialog opens, so nobody is asked to choose a file that
    // would then be ignored.
    EXPECT_TRUE(dialogs->asked.empty());

    held[0]();
    std::vector<std::string> kinds;
    std::vector<update::Message> posted;
    // Takes the messages straight from the queue without applying them, so their order can be
    // checked before the model sees them.
    while (auto message = q->take()) {
        kinds.emplace_back(update::kind_name(*message));
        posted.push_back(std::move(*message));
    }
    // An ASSERT, because the next step reads the first message as a log entry and would throw on
    // another kind.
    ASSERT_EQ(kinds, (Lines{"log", "fail", "done"}));
    // A copy, since the message is moved back into the queue below and the text is needed again
    // after that.
    const std::string report = std::get<msg::Log>(posted[0]).text;
    EXPECT_NE(report.find("The download was cut short."), std::string::npos);
    // The outer error comes last in the report with its type in front. The status line further
    // down shows the same message without the type.
    EXPECT_TRUE(report.ends_with(
        "runtime_error: The download does not match its published SHA-256. Nothing was written."))
        << report;

    // All three in one drain: the report in the log, the status red, the log open, buttons back.
    const std::size_t before = shown().lines.size();
    for (auto& message : posted) q->push(std::move(message));
    m->_pump();
    std::string logged;
    // Joins the lines the pump added, with a line break between them, because the log holds one
    // entry per line while the report is a single text.
    for (std::size_t i = before; i < shown().lines.size(); ++i)
        logged += (i > before ? "\n" : "") + shown().lines[i];
    EXPECT_EQ(logged, report);
    EXPECT_EQ(shown().status,
              "The download does not match its published SHA-256. Nothing was written.");
    EXPECT_EQ(shown().state, State::bad);
    EXPECT_TRUE(shown().expanded);
    EXPECT_FALSE(shown().job_running);
    EXPECT_EQ(shown().primary_label, "Update firmware");

    // Idle again: the next job starts.
    m->start([] {});
    // Jobs are still held, so the new one only adds to the list: the first job plus this one make
    // 2.
    EXPECT_EQ(held.size(), 2u);
}

}  // namespace
}  // namespace zemro::model::testing
