// The window as built, its hidden pieces, the Details log, Copy and Save.
#include "run_program.h"
#include "test_dir.h"
#include "window_fixture.h"

#include "click_label.h"
#include "update_address.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextDocument>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>

#include <sys/resource.h>
#include <sys/stat.h>

namespace zemro::ui::testing {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> BASE = {"title_row", "version_row", "button_row", "toggle_row",
                                       "spacer"};

TEST_F(WindowTest, OpensWithTheVersionsUnknownTheLogClosedAndTwoLines) {
    root->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(root->windowTitle().toStdString(), "ZEMRO Firmware Update");
    EXPECT_EQ(v_device()->text().toStdString(), "\u2014");
    EXPECT_EQ(v_server()->text().toStdString(), "\u2014");
    EXPECT_EQ(status_text(), "Checking...");
    EXPECT_EQ(dot_colour(), QColor("#b6bcc6"));
    EXPECT_EQ(btn()->text().toStdString(), "Check again");
    EXPECT_EQ(btn2()->text().toStdString(), "Close");
    EXPECT_EQ(btn_file()->text().toStdString(), "Install a firmware file...");
    EXPECT_EQ(toggle()->text().toStdString(), "\u25B8  Details");
    EXPECT_EQ(wtext()->text().toStdString(), "Waiting for the unit...");
    EXPECT_EQ(wdot()->fill(), QColor("#d79a2b"));
    EXPECT_EQ(bar()->maximum(), 1000);
    EXPECT_EQ(stack(), BASE);
    EXPECT_FALSE(w->is_busy() || w->is_expanded() || w->is_watching());
    EXPECT_TRUE(w->last_manifest().is_object() && w->last_manifest().empty());
    EXPECT_TRUE(btn()->isEnabled() && btn_file()->isEnabled());

    const std::string address = update::manifest_url();
    EXPECT_EQ(w->logged(), (std::vector<std::string>{
                               "ZEMRO Firmware Update",
                               "update address: " + (address.empty() ? "(not found)" : address)}));
    EXPECT_EQ(text()->toPlainText().toStdString(), w->logged()[0] + "\n" + w->logged()[1]);

    // The person cannot resize the window; the icon comes from the source tree's tools folder.
    EXPECT_EQ(root->minimumSize(), root->maximumSize());
    EXPECT_FALSE(root->windowIcon().isNull());
}

TEST_F(WindowTest, StatusStatesColourTheDotAndUnknownStatesAreGrey) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"idle", "#b6bcc6"}, {"busy", "#d79a2b"}, {"ok", "#2e9451"},
        {"bad", "#c0392b"},  {"Bad", "#b6bcc6"},  {"", "#b6bcc6"}};
    for (const auto& [state, colour] : cases) {
        w->set_status("line one\nline two", state);
        EXPECT_EQ(dot_colour(), QColor(colour.c_str())) << state;
    }
    EXPECT_EQ(status_text(), "line one\nline two");
}

TEST_F(WindowTest, WindowFollowsTheStatusLengthAndWrapsLongStatusLines) {
    root->show();
    QCoreApplication::processEvents();
    w->set_status("Ok.", "ok");
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    const int short_height = root->height();
    w->set_status(std::string(40, 'x') + " " + std::string(300, 'y') +
                      " wrapped onto more lines "
                      "because a status text this long cannot stand on one line.",
                  "bad");
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_LE(status()->width(), 430);
    EXPECT_GT(root->height(), short_height)
        << status()->height() << " " << root->sizeHint().height();
}

// Each row of the stacking order: what was shown, in which order, and the stack it leaves.
TEST_F(WindowTest, StackingOrderFollowsWhatWasShownAndInWhichOrder) {
    struct Case {
        const char* name;
        std::vector<std::string> actions;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, BASE},
        {"steps",
         {"steps"},
         {"title_row", "version_row", "button_row", "steps_slot", "toggle_row", "spacer"}},
        {"bar",
         {"bar"},
         {"title_row", "version_row", "button_row", "bar_slot", "toggle_row", "spacer"}},
        {"steps then bar",
         {"steps", "bar"},
         {"title_row", "version_row", "button_row", "steps_slot", "bar_slot", "toggle_row",
          "spacer"}},
        {"bar then steps",
         {"bar", "steps"},
         {"title_row", "version_row", "button_row", "bar_slot", "steps_slot", "toggle_row",
          "spacer"}},
        {"log only",
         {"details"},
         {"title_row", "version_row", "button_row", "toggle_row", "spacer", "logwrap"}},
        {"steps, bar, log",
         {"steps", "bar", "details"},
         {"title_row", "version_row", "button_row", "steps_slot", "bar_slot", "toggle_row",
          "spacer", "logwrap"}},
        {"log, then bar and steps",
         {"details", "bar", "steps"},
         {"title_row", "version_row", "button_row", "bar_slot", "steps_slot", "toggle_row",
          "spacer", "logwrap"}},
    };
    for (const auto& c : cases) {
        make(update::Options{});
        root->show();
        for (const auto& action : c.actions) {
            if (action == "steps") w->show_steps(true);
            if (action == "bar") w->show_bar(true);
            if (action == "details") w->on_toggle();
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(stack(), c.expected) << c.name;
        for (const char* piece : {"steps_slot", "bar_slot", "logwrap"}) {
            const bool placed =
                std::find(c.expected.begin(), c.expected.end(), piece) != c.expected.end();
            EXPECT_EQ(root->findChild<QWidget*>(piece)->isVisible(), placed) << c.name << piece;
        }
    }
}

TEST_F(WindowTest, ShowingAndHidingTwiceChangesNothingAndAHiddenBarKeepsItsValue) {
    w->show_steps(false);
    w->show_bar(false);
    EXPECT_EQ(stack(), BASE);
    w->show_bar(true);
    w->show_bar(true);
    w->show_steps(true);
    w->show_steps(true);
    EXPECT_EQ(stack(),
              (std::vector<std::string>{"title_row", "version_row", "button_row", "bar_slot",
                                        "steps_slot", "toggle_row", "spacer"}));
    apply("progress", 620);
    w->show_bar(false);
    w->show_bar(false);
    w->show_steps(false);
    EXPECT_EQ(stack(), BASE);
    w->show_bar(true);
    EXPECT_EQ(bar()->value(), 620);

    // Shown and hidden again within one drain: hidden.
    w->show_bar(false);
    w->post("steps", true);
    w->post("bar", true);
    w->post("steps", false);
    w->post("bar", false);
    w->_pump();
    EXPECT_EQ(stack(), BASE);
}

TEST_F(WindowTest, TwoTogglesLeaveTheLogClosedWithEveryLineKept) {
    root->show();
    w->log("a line");
    w->on_toggle();
    EXPECT_TRUE(w->is_expanded());
    EXPECT_EQ(toggle()->text().toStdString(), "\u25BE  Details");
    EXPECT_TRUE(logwrap()->isVisible());
    w->on_toggle();
    EXPECT_FALSE(w->is_expanded());
    EXPECT_EQ(toggle()->text().toStdString(), "\u25B8  Details");
    EXPECT_FALSE(logwrap()->isVisible());
    EXPECT_EQ(stack(), BASE);
    ASSERT_EQ(w->logged().size(), 3u);
    EXPECT_EQ(text()->toPlainText().toStdString(),
              w->logged()[0] + "\n" + w->logged()[1] + "\na line");
}

TEST_F(WindowTest, PressingTheToggleWithTheMouseOpensTheLog) {
    root->show();
    QCoreApplication::processEvents();
    // The toggle is its text only: the row's empty width right of it is no part of it.
    const QPoint right_of_text = toggle_row()->mapTo(
        root.get(), QPoint(toggle_row()->width() - 30, toggle_row()->height() - 4));
    EXPECT_NE(root->childAt(right_of_text), toggle());
    EXPECT_LT(toggle()->width(), toggle_row()->width() / 2);
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(toggle(), &right);
    EXPECT_FALSE(w->is_expanded());
    QMouseEvent left(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(toggle(), &left);
    EXPECT_TRUE(w->is_expanded());
    EXPECT_EQ(toggle()->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(WindowTest, LongLinesAreNotWrappedAndTheViewFollowsTheEnd) {
    root->show();
    w->on_toggle();
    for (int i = 0; i < 50; ++i) w->log("line " + std::to_string(i) + " " + std::string(200, 'z'));
    QCoreApplication::processEvents();
    EXPECT_EQ(text()->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(text()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(text()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_TRUE(text()->isReadOnly());
    EXPECT_EQ(text()->document()->blockCount(), 52);
    auto* scroll = text()->verticalScrollBar();
    EXPECT_GT(scroll->maximum(), 0);
    EXPECT_EQ(scroll->value(), scroll->maximum());
    EXPECT_EQ(text()->horizontalScrollBar()->value(), 0);
}

TEST_F(WindowTest, CopyPutsTheLinesOnTheClipboardWithoutALastLineBreak) {
    w->set_status("A failure.", "bad");
    w->on_copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
              w->logged()[0] + "\n" + w->logged()[1]);
    EXPECT_EQ(status_text(), "The log is on the clipboard.");
    EXPECT_EQ(dot_colour(), QColor("#2e9451"));
}

// What the folder holds, with each file's content or kind.
std::map<std::string, std::string> listing(const fs::path& dir) {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::directory_iterator(dir))
        found[entry.path().filename().string()] = entry.is_regular_file() ? read_file(entry.path())
                                                  : entry.is_directory()  ? "<folder>"
                                                                          : "<other>";
    return found;
}

class SaveTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        dir = zemro::test::fresh_test_dir("zemro-ui-save");
    }
    void TearDown() override {
        fs::remove_all(dir);
        WindowTest::TearDown();
    }
    fs::path dir;
};

TEST_F(SaveTest, WritesTheLinesToTheByteThenLogsWhereTheyWent) {
    w->log("\u00e9t\u00e9 \u2014 unicode");
    w->log("");
    w->log("last");
    const std::string first = (dir / "first.txt").string();
    const std::string second = (dir / "second.txt").string();
    dialogs->save_answers = {first, second};

    const auto before = w->logged();
    w->on_save();
    EXPECT_EQ(dialogs->asked.at(0), "save: zemro-firmware-log.txt .txt Text *.txt");
    std::string expected = before[0] + "\n" + before[1] + "\n\u00e9t\u00e9 \u2014 unicode\n\nlast";
    EXPECT_EQ(read_file(first), expected);  // UTF-8, no byte-order mark, no last line break
    EXPECT_EQ(w->logged().back(), "saved to " + first);

    w->on_save();
    EXPECT_EQ(read_file(second), expected + "\nsaved to " + first);
    EXPECT_EQ(w->logged().back(), "saved to " + second);

    // Saved through a link, the file it names is replaced and the link stays a link.
    fs::create_symlink(first, dir / "link.txt");
    dialogs->save_answers = {(dir / "link.txt").string()};
    w->on_save();
    EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
    EXPECT_EQ(read_file(first), expected + "\nsaved to " + first + "\nsaved to " + second);
    EXPECT_EQ(listing(dir).size(), 3u) << "a temporary file was left behind";
}

TEST_F(SaveTest, CancellingAddsNothing) {
    const auto before = w->logged();
    dialogs->save_answers = {std::nullopt};
    w->on_save();
    EXPECT_EQ(w->logged(), before);
    EXPECT_TRUE(fs::is_empty(dir));
}

// A save that fails says why in red, adds nothing to the log and leaves no part-written file:
// what was at the chosen place before is still there, unchanged.
TEST_F(SaveTest, AFailedSaveSaysWhyAndLeavesNoPartWrittenFile) {
    for (int i = 0; i < 200; ++i) w->log("line " + std::to_string(i) + std::string(60, '-'));
    std::ofstream(dir / "earlier.txt") << "an earlier log";
    fs::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo.txt").c_str(), 0600), 0);
    const auto files_before = listing(dir);

    struct Case {
        const char* name;
        fs::path target;
        std::string reason;
        std::size_t file_size_limit;  // a disk that fills up after this many bytes; 0: no limit
    };
    const Case cases[] = {
        {"folder gone", dir / "gone" / "log.txt", "No such file or directory.", 0},
        {"a folder", dir / "folder", "Is a directory.", 0},
        {"a FIFO", dir / "fifo.txt", "Not a regular file.", 0},
        {"disk full", dir / "earlier.txt", "File too large.", 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w->set_status("Before.", "ok");
        const auto lines_before = w->logged();
        dialogs->save_answers = {c.target.string()};
        if (c.file_size_limit) {
            // Past the limit a write fails as on a full disk (and would raise SIGXFSZ).
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{c.file_size_limit, RLIM_INFINITY}, old{};
            ::getrlimit(RLIMIT_FSIZE, &old);
            ::setrlimit(RLIMIT_FSIZE, &limit);
            w->on_save();
            ::setrlimit(RLIMIT_FSIZE, &old);
            std::signal(SIGXFSZ, SIG_DFL);
        } else {
            w->on_save();
        }
        EXPECT_EQ(status_text(), "Could not save the log: " + c.reason);
        EXPECT_EQ(dot_colour(), QColor("#c0392b"));
        EXPECT_EQ(w->logged(), lines_before);
        EXPECT_EQ(listing(dir), files_before);
    }
}
}  // namespace
}  // namespace zemro::ui::testing
