// What each UI message changes in the window, the stacking order of the hidden pieces, and the
// Details log with Copy and Save, all on the model.
#include "model_fixture.h"

#include "platform_text.h"

#include "run_program.h"
#include "test_dir.h"

#include <filesystem>
#include <functional>

namespace zemro::model::testing {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// `from` must not exceed the number of lines, or the iterator range is invalid. Callers pass a
// count taken before new lines arrive, so the result is just what was added; equal to the size, it
// is empty.
Lines tail(const Lines& lines, std::size_t from) {
    return {lines.begin() + static_cast<std::ptrdiff_t>(from), lines.end()};
}

// `SetUp` has already called `make()` without a first job, so this is the window before anything
// is drained: the text reads "Checking..." although the state is idle and no job runs.
TEST_F(ModelTest, OpensWithVersionsUnknownCheckingAndTheTwoOpeningLines) {
    EXPECT_EQ(shown().device, "\u2014");
    EXPECT_EQ(shown().server, "\u2014");
    EXPECT_EQ(shown().status, "Checking...");
    EXPECT_EQ(shown().state, State::idle);
    EXPECT_EQ(shown().primary_label, "Check again");
    EXPECT_EQ(shown().primary_action, PrimaryAction::check);
    EXPECT_FALSE(shown().job_running || shown().expanded || shown().watching ||
                 shown().watch_found);
    EXPECT_TRUE(shown().placed.empty());
    EXPECT_EQ(shown().lines, (Lines{"ZEMRO Firmware Update", "update address: " + MANIFEST_URL}));

    // The fixture's address callback reads `address` when the model calls it, and the opening
    // lines are logged as the model opens. A changed address therefore needs a new `make()` to
    // show.
    address.clear();
    make();
    EXPECT_EQ(shown().lines.back(), "update address: (not found)");

    // A file passed over on the way is a detail of the address line, in the order met.
    address = MANIFEST_URL;
    passed_over = {"passed over /a/update-config.js: every account may change it.",
                   "passed over /b/update-config.js: it belongs to the account 4343, not to you "
                   "or to root."};
    make();
    // The callback logs each passed-over file before it returns the address, yet the window lists
    // the address first. The details come after it, indented by two spaces and in the order they
    // were reported.
    EXPECT_EQ(shown().lines, (Lines{"ZEMRO Firmware Update", "update address: " + MANIFEST_URL,
                                    "  " + passed_over[0], "  " + passed_over[1]}));
}

// Every kind, each row a message applied to a fresh model and what it changed.
TEST_F(ModelTest, EveryMessageKindChangesItsPartOfTheWindow) {
    struct Row {
        const char* name;
        std::vector<update::Message> messages;
        // The model is passed beside the shown state for `device_version()`, which stays an empty
        // string where the window reads "not connected".
        std::function<void(const Shown&, const WindowModel&)> expect;
    };
    // clang-format off
    const std::vector<Row> rows = {
        {"log", {msg::Log{"one\ntwo"}}, [](const Shown& s, const WindowModel&) {
             // The first two lines are the opening ones, so the logged text starts at index 2.
             EXPECT_EQ(tail(s.lines, 2), (Lines{"one", "two"})); }},
        {"status", {msg::Status{"Firmware 1.1.17 is available.", State::busy}},
         [](const Shown& s, const WindowModel&) {
             EXPECT_EQ(s.status, "Firmware 1.1.17 is available.");
             EXPECT_EQ(s.state, State::busy); }},
        {"device", {msg::Device{"1.1.13"}}, [](const Shown& s, const WindowModel& model) {
             EXPECT_EQ(s.device, "1.1.13");
             EXPECT_EQ(model.device_version(), "1.1.13"); }},
        {"device none", {msg::Device{"1.1.13"}, msg::Device{""}},
         [](const Shown& s, const WindowModel& model) {
             EXPECT_EQ(s.device, "not connected");
             EXPECT_EQ(model.device_version(), ""); }},
        {"server", {msg::Server{"1.1.17"}}, [](const Shown& s, const WindowModel&) {
             EXPECT_EQ(s.server, "1.1.17"); }},
        {"server none", {msg::Server{""}}, [](const Shown& s, const WindowModel&) {
             EXPECT_EQ(s.server, "unknown"); }},
        {"button", {update::update_firmware_button()}, [](const Shown& s, const WindowModel&) {
             EXPECT_EQ(s.primary_label, "Update firmware");
             EXPECT_EQ(s.primary_action, PrimaryAction::update); }},
        {"progress shows a hidden bar", {msg::Progress{250}},
         [](const Shown& s, const WindowModel&) {
             // Progress alone places the bar; no `Bar{true}` has to come before it.
             EXPECT_EQ(s.placed, std::vector<Piece>{Piece::bar});
             // The value is not a percentage: in the session tests, a write that stops at half the
             // image leaves the bar at 500.
             EXPECT_EQ(s.bar_value, 250); }},
        {"bar", {msg::Bar{true}}, [](const Shown& s, const WindowModel&) {
             EXPECT_EQ(s.placed, std::vector<Piece>{Piece::bar}); }},
        {"steps", {msg::Steps{true}}, [](const Shown& s, const WindowModel&) {
             EXPECT_EQ(s.placed, std::vector<Piece>{Piece::steps}); }},
        {"watch asks for a poll at once", {msg::Watch{true}},
         [](const Shown& s, const WindowModel&) {
             EXPECT_TRUE(s.watching);
             // A due poll with delay 0 lets the first look for the unit happen without waiting out
             // an interval.
             EXPECT_TRUE(s.watch_poll.due);
             EXPECT_EQ(s.watch_poll.delay_ms, 0);
             EXPECT_FALSE(s.watch_found); }},
        {"found", {msg::Found{}}, [](const Shown& s, const WindowModel&) {
             EXPECT_TRUE(s.watch_found);
             EXPECT_FALSE(s.watching); }},
        {"fail", {msg::Fail{"It went wrong."}}, [](const Shown& s, const WindowModel&) {
             EXPECT_EQ(s.status, "It went wrong.");
             EXPECT_EQ(s.state, State::bad);
             EXPECT_TRUE(s.expanded); }},
        {"fail keeps an open log open", {msg::Fail{"One."}, msg::Fail{"Two."}},
         [](const Shown& s, const WindowModel&) {
             EXPECT_EQ(s.status, "Two.");
             EXPECT_TRUE(s.expanded); }},
        {"done", {msg::Done{}}, [](const Shown& s, const WindowModel&) {
             EXPECT_FALSE(s.job_running); }},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new model per row keeps one row's pieces, status and log out of the next. The queue is
        // not renewed: `make()` hands the same `q` to each model, so a message left in it would
        // reach the next row's model.
        make();
        for (const auto& message : row.messages) q->push(message);
        // One pump must take the whole queue, including rows with two messages. It returns true
        // when there was something to apply, so the second call below has to return false.
        EXPECT_TRUE(m->_pump());
        row.expect(shown(), *m);
        EXPECT_FALSE(m->_pump()) << "the drain left messages behind";
    }
}

// A break ends a line and does not open another: "one\n" gives one line, while "a\n\nb\n" gives
// three, the middle one empty. CR LF counts as a single break, a lone CR as one too, and an empty
// text still logs one empty line.
TEST_F(ModelTest, LogTextsAreSplitAtEveryKindOfLineBreak) {
    // clang-format off
    const std::vector<std::pair<std::string, Lines>> cases = {
        {"one", {"one"}}, {"one\ntwo", {"one", "two"}}, {"one\n", {"one"}}, {"", {""}},
        {"\n", {""}}, {"a\n\nb\n", {"a", "", "b"}}, {"  indented detail", {"  indented detail"}},
        {"crlf\r\nends\r\n", {"crlf", "ends"}}, {"lone\rcr", {"lone", "cr"}}, {"\r\n", {""}},
    };
    // clang-format on
    for (const auto& [text, expected] : cases) {
        // All cases add to the same model's log, so each marks where its own lines begin.
        const std::size_t before = shown().lines.size();
        apply(msg::Log{text});
        EXPECT_EQ(tail(shown().lines, before), expected) << "text: " << text;
    }
}

// Text from files, devices and the system reaches the window with nothing in it that could move,
// hide or turn around what is shown: each control character becomes U+FFFD, line breaks of the
// status stay.
TEST_F(ModelTest, ControlCharactersOfLogAndStatusTextsAreReplaced) {
    // U+FFFD in UTF-8, three bytes.
    const std::string R = "\xEF\xBF\xBD";
    const std::size_t before = shown().lines.size();
    // Escape and tab are each replaced by one mark. The printable rest of the escape sequence,
    // "[2J", stays as plain text.
    apply(msg::Log{"reading https://a.example/\x1b[2Jx\tb"});
    EXPECT_EQ(tail(shown().lines, before),
              (Lines{"reading https://a.example/" + R + "[2Jx" + R + "b"}));
    // The bytes E2 80 AE are U+202E, which turns the text after it right to left. The whole
    // sequence becomes one mark, not three, and the line break before "No device." is kept.
    apply(msg::Fail{"The HID library /opt/\xE2\x80\xAEos.so could not be loaded.\nNo device."});
    EXPECT_EQ(shown().status,
              "The HID library /opt/" + R + "os.so could not be loaded.\nNo device.");
}

// Each row of the stacking order: what was shown, in which order, and where the pieces stand.
TEST_F(ModelTest, HiddenPiecesStandInTheOrderTheyWereShown) {
    struct Case {
        const char* name;
        std::vector<update::Message> messages;
        std::vector<Piece> placed;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"nothing", {}, {}},
        {"steps", {msg::Steps{true}}, {Piece::steps}},
        {"bar", {msg::Bar{true}}, {Piece::bar}},
        {"steps, then bar", {msg::Steps{true}, msg::Progress{0}}, {Piece::steps, Piece::bar}},
        {"bar, then steps", {msg::Bar{true}, msg::Steps{true}}, {Piece::bar, Piece::steps}},
        {"twice each", {msg::Bar{true}, msg::Bar{true}, msg::Steps{true}, msg::Steps{true}},
         {Piece::bar, Piece::steps}},
        {"hidden twice", {msg::Steps{true}, msg::Steps{false}, msg::Steps{false}}, {}},
        {"hidden while hidden", {msg::Bar{false}}, {}},
        {"shown and hidden within one drain",
         {msg::Steps{true}, msg::Bar{true}, msg::Steps{false}, msg::Bar{false}}, {}},
        {"hidden and shown again goes back above the toggle",
         {msg::Steps{true}, msg::Bar{true}, msg::Steps{false}, msg::Steps{true}},
         {Piece::bar, Piece::steps}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make();
        for (const auto& message : c.messages) q->push(message);
        // The result is not checked here, since the "nothing" row pushes no message at all.
        m->_pump();
        // Showing a piece appends it, showing it again leaves it where it is, and hiding removes
        // it. Steps, bar, steps hidden, steps shown goes from {steps, bar} to {bar} and ends as
        // {bar, steps}.
        EXPECT_EQ(shown().placed, c.placed);
    }

    // The demo state "writing", then an install from a file: the bar stands above the steps.
    make({.demo = "writing"});
    // Called directly, without the queue. The demo has already placed its bar, so the steps are
    // appended after it.
    m->show_steps(true);
    EXPECT_EQ(shown().placed, (std::vector<Piece>{Piece::bar, Piece::steps}));
}

TEST_F(ModelTest, AHiddenBarKeepsItsValueAndTwoTogglesLeaveTheLogClosed) {
    // Neither hiding nor showing the bar resets its value; only the first message here carries a
    // number.
    apply(msg::Progress{620});
    apply(msg::Bar{false});
    EXPECT_EQ(shown().bar_value, 620);
    apply(msg::Bar{true});
    EXPECT_EQ(shown().bar_value, 620);

    m->log("a line");
    m->on_toggle();
    EXPECT_TRUE(shown().expanded);
    m->on_toggle();
    EXPECT_FALSE(shown().expanded);
    // The two opening lines and "a line": toggling changes only whether the log is open and writes
    // nothing to it.
    EXPECT_EQ(shown().lines.size(), 3u);
}

// Green only once the front end said the clipboard holds the log; red with its reason otherwise.
TEST_F(ModelTest, CopyGivesTheLinesWithoutALastLineBreakAndSaysHowItWent) {
    const struct {
        const char* why;
        const char* status;
        State state;
    } cases[] = {
        {"", "The log is on the clipboard.", State::ok},
        {"Another program holds the clipboard.",
         "Could not put the log on the clipboard: Another program holds the clipboard.",
         State::bad},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // Starting each case from a red status proves that the copy replaces it, which matters for
        // the first case, where it has to turn green.
        m->set_status("A failure.", State::bad);
        std::string copied;
        // The callback stands in for the front end's clipboard. It returns the reason for a
        // failure, or an empty string when the text was stored.
        m->on_copy([&](const std::string& text) {
            copied = text;
            return std::string(c.why);
        });
        // The model is not renewed between the cases, so the second pass also shows that copying
        // adds no line to the log.
        EXPECT_EQ(copied, "ZEMRO Firmware Update\nupdate address: " + MANIFEST_URL);
        EXPECT_EQ(shown().status, c.status);
        EXPECT_EQ(shown().state, c.state);
    }
}

TEST_F(ModelTest, SaveWritesNLinesWithNMinusOneLineBreaksThenSaysWhereTheyWent) {
    const fs::path dir = test::fresh_test_dir("zemro-model-save");
    m->log("\u00e9t\u00e9 \u2014 unicode");
    // An empty line must survive the save. With the two opening lines the log holds five lines,
    // hence four breaks, two of them in a row before "last".
    m->log("");
    m->log("last");
    const std::string expected = "ZEMRO Firmware Update\nupdate address: " + MANIFEST_URL +
                                 "\n\u00e9t\u00e9 \u2014 unicode\n\nlast";
    const std::string first = (dir / "first.txt").string();
    const std::string second = (dir / "second.txt").string();
    // One answer for each `on_save()` in order; `std::nullopt` is a cancelled dialog.
    dialogs->save_answers = {first, std::nullopt, second};

    m->on_save();
    EXPECT_EQ(dialogs->asked.at(0), "save: zemro-firmware-log.txt .txt Text *.txt");
    // UTF-8, no byte-order mark, no last line break; CR LF on Windows.
    EXPECT_EQ(read_file(first), with_platform_line_ends(expected));
    // The note is logged after the file is written, so the first file does not contain it, but the
    // next save does.
    EXPECT_EQ(shown().lines.back(), "saved to " + first);

    const Lines before = shown().lines;
    m->on_save();  // cancelled: nothing changes
    EXPECT_EQ(shown().lines, before);

    m->on_save();
    // This also shows that the cancelled save left no trace: only the first save's note follows
    // the original lines.
    EXPECT_EQ(read_file(second), with_platform_line_ends(expected + "\nsaved to " + first));
    EXPECT_EQ(shown().lines.back(), "saved to " + second);

    // A folder that is not there: said in red, nothing logged, nothing written.
    dialogs->save_answers = {(dir / "gone" / "log.txt").string()};
    // Taken after the second save, so it includes that save's note; the failed save must add
    // nothing to it.
    const Lines kept = shown().lines;
    m->on_save();
    EXPECT_EQ(shown().status, "Could not save the log: No such file or directory.");
    EXPECT_EQ(shown().state, State::bad);
    EXPECT_EQ(shown().lines, kept);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace zemro::model::testing
