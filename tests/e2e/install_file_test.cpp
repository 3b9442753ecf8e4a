// Installing a firmware file the person picks, and the demo states.
#include "update_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

namespace zemro::ui::testing {

namespace {

// Builds the whole expected text, so a test compares the question exactly, spacing and line breaks
// included. Size is given in decimal bytes; the callers pass "unknown" where a version could not
// be told. The older/not older choice needs its own parentheses, because + binds tighter than ?:
// and would otherwise swallow the text before it into the condition.
std::string question(const std::string& file, std::size_t size, const std::string& sum,
                     const std::string& on_unit, const std::string& installing, bool older) {
    return "This will replace the firmware on your ZEMRO.\n\n"
           "File:      " +
           file +
           "\n"
           "Size:      " +
           std::to_string(size) +
           " bytes\n"
           "Checksum:  " +
           sum +
           "\n"
           "On unit:   " +
           on_unit +
           "\n"
           "Installing: " +
           installing + "\n\n" +
           (older ? "THIS IS OLDER THAN WHAT IS ON YOUR UNIT. Going back a version is sometimes "
                    "right, but it is not an update.\n\n"
                  : "") +
           "Continue?";
}

}  // namespace

// Follows one install from the file dialog to the finished write. The versions are picked so that
// comparing them as text would go wrong: "1.1.9" sorts after "1.1.16" as a string, but 9 is less
// than 16 as a number, so the warning must appear.
TEST_F(UpdateTest, OlderFileIsConfirmedWithTheWarningAndWritten) {
    check_and_expect_offer();  // the unit reports 1.1.16
    const Bytes older = firmware_image("1.1.9");
    const fs::path file = dir / "files" / "fw-V1.1.9.bin";
    write_bytes(file, older);
    // Both answers are queued before the click, because the file dialog and the question are
    // answered while click() runs; the checks right after it already find the question asked.
    dialogs->open_answers.push_back(file.string());
    dialogs->ok_answers.push_back(true);

    btn_file()->click();
    ASSERT_EQ(dialogs->questions.size(), 1u);
    EXPECT_EQ(dialogs->questions[0],
              question("fw-V1.1.9.bin", older.size(), hex4(older), "1.1.16", "1.1.9", true));
    // First and last entry together show the order: the file is chosen before the question is put.
    EXPECT_EQ(dialogs->asked.front(), "open: Choose a firmware file");
    EXPECT_EQ(dialogs->asked.back(), "ask: Install a firmware file");
    EXPECT_TRUE(
        logged("Chosen file: " + file.string() + " (20000 bytes, checksum " + hex4(older) + ")"));
    ASSERT_TRUE(w->is_busy());

    // The job has to reach this wait before the unit is moved to upgrade mode below, so that the
    // test goes through the prompt for the steps.
    ASSERT_TRUE(status_is("Put the ZEMRO into upgrade mode using the steps below. This will start "
                          "on its own."));
    enter_upgrade_mode();
    // The write runs in between, so this wait gets a far larger limit than the one above.
    ASSERT_TRUE(status_is("Updated. Your ZEMRO is running firmware 1.1.9.", 60000))
        << status_text();
    // The status line alone could claim success; this compares the stored image with the chosen
    // file.
    EXPECT_TRUE(aprom_is(older));
}

// The version offered in the question comes from the file's name, not its contents: the image
// carries 1.1.17, yet the name has no number, so the question says "unknown" and gives no warning.
TEST_F(UpdateTest, FileWithoutAVersionExpectsQuestionMark) {
    check_and_expect_offer();
    const fs::path file = dir / "files" / "firmware.bin";
    write_bytes(file, image);  // carries 1.1.17
    dialogs->open_answers.push_back(file.string());
    dialogs->ok_answers.push_back(true);

    btn_file()->click();
    ASSERT_EQ(dialogs->questions.size(), 1u);
    EXPECT_EQ(dialogs->questions[0],
              question("firmware.bin", image.size(), hex4(image), "1.1.16", "unknown", false));
    ASSERT_TRUE(status_is("Put the ZEMRO into upgrade mode using the steps below. This will start "
                          "on its own."));
    enter_upgrade_mode();
    // With no version from the name there is nothing to compare the unit's answer with. "?" takes
    // the place of the expected version, so even a completed write ends in the "check the details"
    // message.
    ASSERT_TRUE(status_is("The write finished and the unit is running 1.1.17. Expected ? - check "
                          "the details.",
                          60000))
        << status_text();
    EXPECT_TRUE(logged("the unit reports 1.1.17, expected ?"));
}

TEST_F(UpdateTest, CancelledDialogOrQuestionChangesNothing) {
    // Cancelled dialog, then a cancelled question: nothing logged, no job.
    const fs::path file = dir / "files" / "fw-V1.2.0.bin";
    write_bytes(file, image);
    const auto lines_before = w->logged();
    // No answer is queued yet, which stands for a cancelled file dialog; the second click picks
    // the file and declines the question.
    btn_file()->click();
    dialogs->open_answers.push_back(file.string());
    dialogs->ok_answers.push_back(false);
    btn_file()->click();
    // Covers both clicks: the "Chosen file" line must not be logged for a file whose question was
    // declined.
    EXPECT_EQ(w->logged(), lines_before);
    EXPECT_FALSE(w->is_busy());
    EXPECT_FALSE(w->has_image());
    // The unit's version is unknown here: the question says so and never warns.
    ASSERT_EQ(dialogs->questions.size(), 1u);
    EXPECT_EQ(dialogs->questions[0],
              question("fw-V1.2.0.bin", image.size(), hex4(image), "unknown", "1.2.0", false));
}

// Every file that cannot be read whole ends in the status line with the system's reason, and
// nothing else changes. A FIFO or a device is refused without waiting on it or reading it.
TEST_F(UpdateTest, UnreadableFileIsNamedInTheStatusLineAndChangesNothing) {
    const fs::path fifo = dir / "files" / "fifo-V1.2.0.bin";
    fs::create_directories(fifo.parent_path());
    // Opening a FIFO for reading normally blocks until a writer comes, and none ever does here, so
    // a plain open would hang the test. /dev/zero below is the opposite trap: reading it to the
    // end never finishes.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opens, but every read fails (as a failing USB stick does); root may open it, others not.
    const std::string clear_refs_reason =
        ::geteuid() == 0 ? "Invalid argument." : "Permission denied.";
    // clang-format off
    const std::pair<std::string, std::string> cases[] = {
        {(dir / "files" / "missing.bin").string(), "No such file or directory."},
        {"/proc/self/clear_refs", clear_refs_reason},
        {fifo.string(), "Not a regular file."},
        {"/dev/zero", "Not a regular file."},
        {(dir / "files").string(), "Is a directory."},
    };
    // clang-format on
    const auto lines_before = w->logged();
    for (const auto& [file, reason] : cases) {
        SCOPED_TRACE(file);
        // Puts a known good status back before each file, so the text and red dot checked below
        // cannot be left over from the previous case.
        apply(msg::Status{"Before.", State::ok});
        dialogs->open_answers.push_back(file);
        btn_file()->click();
        EXPECT_EQ(status_text(), "Could not read that file: " + reason);
        EXPECT_EQ(dot_colour(), QColor("#c0392b"));
        // The read fails before the question, which needs the file's size and checksum.
        EXPECT_TRUE(dialogs->questions.empty());
        EXPECT_EQ(w->logged(), lines_before);
        EXPECT_FALSE(w->is_expanded());
        EXPECT_FALSE(w->is_busy());
        EXPECT_FALSE(w->has_image());
    }
}

// Zero bytes are a successful read, so the question appears with size 0 and checksum "0000"; the
// refusal comes from the job started afterwards. The name also shows that a two-part version,
// "1.0", is accepted.
TEST_F(UpdateTest, EmptyFilePassesTheQuestionAndIsRefusedByTheWrite) {
    const fs::path file = dir / "files" / "empty-V1.0.bin";
    write_bytes(file, {});
    dialogs->open_answers.push_back(file.string());
    dialogs->ok_answers.push_back(true);
    btn_file()->click();
    EXPECT_EQ(dialogs->questions.at(0),
              question("empty-V1.0.bin", 0, "0000", "unknown", "1.0", false));
    ASSERT_TRUE(status_is("no firmware image"));
    // The refusal comes before the person is asked to put the unit into upgrade mode.
    EXPECT_FALSE(steps()->isVisible());
    // The status text can arrive before the job has wound up, so the end of the busy state is
    // waited for, not read at once.
    EXPECT_TRUE(pump_until([&] { return !w->is_busy(); }));
}

// The last two cases are names that match no state: "Done" differs from "done" by its capital
// alone, so matching is case-sensitive, and both stay at "Checking..." with the grey dot.
TEST_F(WindowTest, DemoStatesShowTheirLookWithoutAJob) {
    // clang-format off
    const struct {
        const char* name;
        const char* device;
        const char* server;
        std::string status;
        const char* colour;
        const char* button;
        bool bar, steps, expanded;
    } cases[] = {
        {"up-to-date", "1.1.16", "1.1.16", "Your firmware is up to date.", "#2e9451", "Check again",
         false, false, false},
        {"available", "1.1.16", "1.1.17", "Firmware 1.1.17 is available. Your unit is on 1.1.16.",
         "#d79a2b", "Update firmware", false, false, false},
        {"writing", "1.1.16", "1.1.17", "Writing firmware. Do not disconnect anything.", "#d79a2b",
         "Check again", true, false, false},
        {"upgrade", "1.1.16", "1.1.17",
         "Put the ZEMRO into upgrade mode using the steps below. This will start on its own.",
         "#d79a2b", "Check again", false, true, false},
        {"done", "1.1.17", "1.1.17", "Updated. Your ZEMRO is running firmware 1.1.17.", "#2e9451",
         "Check again", false, false, false},
        {"error", "1.1.16", "1.1.17",
         "The unit never appeared in upgrade mode. The USB cable also powers the ZEMRO, so take "
         "out BOTH the USB cable and the power lead before holding reset. Nothing was written.",
         "#c0392b", "Check again", false, false, true},
        {"Done", "1.1.16", "1.1.17", "Checking...", "#b6bcc6", "Check again", false, false, false},
        {"nonsense", "1.1.16", "1.1.17", "Checking...", "#b6bcc6", "Check again", false, false,
         false},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make(model::WindowArgs{.dry_run = false, .demo = c.name}, true);
        // In Qt a child widget reports isVisible() as false until its window is shown, so without
        // this the bar and steps checks could not succeed.
        root->show();
        EXPECT_EQ(v_device()->text().toStdString(), c.device);
        EXPECT_EQ(v_server()->text().toStdString(), c.server);
        EXPECT_EQ(status_text(), c.status);
        EXPECT_EQ(dot_colour(), QColor(c.colour));
        EXPECT_EQ(btn()->text().toStdString(), c.button);
        EXPECT_EQ(bar()->isVisible(), c.bar);
        // The bar's value is checked just for "writing", the one state that shows it.
        if (c.bar) {
            EXPECT_EQ(bar()->value(), 620);
        }
        EXPECT_EQ(steps()->isVisible(), c.steps);
        EXPECT_EQ(w->is_expanded(), c.expanded);
        EXPECT_EQ(w->logged().size(), 3u);
        // The name is logged as given, even when it matches no state.
        EXPECT_EQ(w->logged().back(), std::string("demo state: ") + c.name);
        // The version label shows text such as 1.1.16, but the window's own record of the unit's
        // version stays empty: a demo paints the look without setting what a real check would.
        EXPECT_TRUE(w->device_version().empty());
        EXPECT_FALSE(w->is_busy());
        // Holds for "writing" too: no job runs behind the picture, so the buttons are not locked.
        EXPECT_TRUE(btn()->isEnabled());
        EXPECT_TRUE(btn_file()->isEnabled());
        EXPECT_FALSE(w->is_watching());
    }
}

}  // namespace zemro::ui::testing
