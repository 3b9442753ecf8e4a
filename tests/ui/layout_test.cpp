// The window as built and as drawn: its stack of pieces, the Details log and Copy.
#include "window_fixture.h"

#include "click_label.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest/QTest>

namespace zemro::ui::testing {
namespace {

// The stack with no optional piece in it. Tests build on it: steps_slot and bar_slot go between
// button_row and toggle_row, logwrap goes after the spacer, and hiding them all must give exactly
// this list again.
const std::vector<std::string> BASE = {"title_row", "version_row", "button_row", "toggle_row",
                                       "spacer"};

// The address is put into setup before make builds the window, because the second opening log line
// is expected to carry it.
TEST_F(WindowTest, OpensWithTheVersionsUnknownTheLogClosedAndTwoLines) {
    setup.update_address = [](const auto&) {
        return std::string("https://updates.example/latest.json");
    };
    make({});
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
    // Progress counts in thousandths, so a value of 620 fills 62 per cent. The bar already has its
    // range here although bar_slot is not in the stack yet.
    EXPECT_EQ(bar()->maximum(), 1000);
    EXPECT_EQ(stack(), BASE);
    EXPECT_FALSE(w->is_busy() || w->is_expanded() || w->is_watching());
    EXPECT_TRUE(btn()->isEnabled() && btn_file()->isEnabled());

    // Exactly two lines stand in the log at the start. Later tests count on that: one more line
    // makes three, fifty more make 52.
    EXPECT_EQ(w->logged(),
              (std::vector<std::string>{"ZEMRO Firmware Update",
                                        "update address: https://updates.example/latest.json"}));
    // The text widget is filled even while the log is closed, with a line break between lines and
    // none after the last.
    EXPECT_EQ(text()->toPlainText().toStdString(), w->logged()[0] + "\n" + w->logged()[1]);

    // The person cannot resize the window; the icon comes from the source tree's tools folder.
    EXPECT_EQ(root->minimumSize(), root->maximumSize());
    EXPECT_FALSE(root->windowIcon().isNull());
}

// Takes the height under a three-letter status as the baseline, then compares it with the height
// under a status too long for one line.
TEST_F(WindowTest, WindowFollowsTheStatusLengthAndWrapsLongStatusLines) {
    root->show();
    QCoreApplication::processEvents();
    apply(msg::Status{"Ok.", State::ok});
    // Handling one event can queue another, such as a layout request followed by a resize, so
    // several rounds run before the height is read.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    const int short_height = root->height();
    // The 300 letters in a row offer no space to break at. Wrapping at spaces alone would push the
    // label past the 430 checked below.
    apply(msg::Status{std::string(40, 'x') + " " + std::string(300, 'y') +
                          " wrapped onto more lines "
                          "because a status text this long cannot stand on one line.",
                      State::bad});
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_LE(status()->width(), 430);
    EXPECT_GT(root->height(), short_height)
        << status()->height() << " " << root->sizeHint().height();
}

// Each row of the stacking order: what was shown, in which order, and the stack it leaves.
TEST_F(WindowTest, StackingOrderFollowsWhatWasShownAndInWhichOrder) {
    // The actions are applied in the order given, and expected is the whole stack from top to
    // bottom, not just the added pieces.
    struct Case {
        const char* name;
        std::vector<std::string> actions;
        std::vector<std::string> expected;
    };
    // Of steps and bar, the one shown first stands higher: "bar" then "steps" gives bar_slot above
    // steps_slot. The log ignores that order and ends up last even when it was opened first.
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
        // Each case needs a new window, as pieces shown by the case before, and their order, would
        // otherwise still be there.
        make({});
        // Qt reports a child as visible only while its window is shown, so the isVisible checks
        // below depend on this.
        root->show();
        for (const auto& action : c.actions) {
            if (action == "steps") apply(msg::Steps{true});
            if (action == "bar") apply(msg::Bar{true});
            if (action == "details") w->on_toggle();
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(stack(), c.expected) << c.name;
        // Checks the widgets themselves besides the stack: for the "bar" case bar_slot must be
        // visible, and steps_slot and logwrap must not.
        for (const char* piece : {"steps_slot", "bar_slot", "logwrap"}) {
            const bool placed =
                std::find(c.expected.begin(), c.expected.end(), piece) != c.expected.end();
            EXPECT_EQ(root->findChild<QWidget*>(piece)->isVisible(), placed) << c.name << piece;
        }
    }
}

TEST_F(WindowTest, PiecesShownAgainAreDrawnInTheirOrderAndAHiddenBarKeepsItsValue) {
    apply(msg::Bar{true});
    apply(msg::Steps{true});
    apply(msg::Steps{false});
    apply(msg::Steps{true});
    EXPECT_EQ(stack(),
              (std::vector<std::string>{"title_row", "version_row", "button_row", "bar_slot",
                                        "steps_slot", "toggle_row", "spacer"}));
    // The value arrives while the bar is shown. Hiding and showing the bar must bring back 620,
    // not start again from zero.
    apply(msg::Progress{620});
    apply(msg::Bar{false});
    apply(msg::Steps{false});
    EXPECT_EQ(stack(), BASE);
    apply(msg::Bar{true});
    EXPECT_EQ(bar()->value(), 620);

    // Shown and hidden again within one drain: never drawn.
    apply(msg::Bar{false});
    // All four messages are queued before the single _pump call. The list names update::Message
    // for each entry because Steps and Bar are different types, and an initializer list needs one.
    for (const update::Message& m :
         {update::Message(msg::Steps{true}), update::Message(msg::Bar{true}),
          update::Message(msg::Steps{false}), update::Message(msg::Bar{false})})
        q->push(m);
    w->_pump();
    EXPECT_EQ(stack(), BASE);
}

TEST_F(WindowTest, TwoTogglesLeaveTheLogClosedWithEveryLineKept) {
    root->show();
    apply(msg::Log{"a line"});
    w->on_toggle();
    EXPECT_TRUE(w->is_expanded());
    EXPECT_EQ(toggle()->text().toStdString(), "\u25BE  Details");
    EXPECT_TRUE(logwrap()->isVisible());
    w->on_toggle();
    EXPECT_FALSE(w->is_expanded());
    EXPECT_EQ(toggle()->text().toStdString(), "\u25B8  Details");
    EXPECT_FALSE(logwrap()->isVisible());
    EXPECT_EQ(stack(), BASE);
    // The two opening lines plus "a line", which arrived while the log was closed and must survive
    // both toggles.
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
    // The point lies 30 pixels in from the row's right edge, converted to the window's coordinates
    // because childAt expects those.
    EXPECT_NE(root->childAt(right_of_text), toggle());
    EXPECT_LT(toggle()->width(), toggle_row()->width() / 2);
    // The right button goes first, while the log is closed, so a toggle that reacted to it would
    // show as an open log.
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(toggle(), &right);
    EXPECT_FALSE(w->is_expanded());
    // No release is sent after this press, so the test holds only if the toggle acts on the press
    // itself.
    QMouseEvent left(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(toggle(), &left);
    EXPECT_TRUE(w->is_expanded());
    EXPECT_EQ(toggle()->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(WindowTest, LongLinesAreNotWrappedAndTheViewFollowsTheEnd) {
    root->show();
    w->on_toggle();
    // Every line is queued before one _pump adds them all. The 200 letters make each line long
    // enough to tempt the view sideways.
    for (int i = 0; i < 50; ++i)
        q->push(msg::Log{"line " + std::to_string(i) + " " + std::string(200, 'z')});
    w->_pump();
    QCoreApplication::processEvents();
    EXPECT_EQ(text()->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(text()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(text()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_TRUE(text()->isReadOnly());
    // Two opening lines plus these 50, one block each. A trailing line break would leave an empty
    // block and make it 53.
    EXPECT_EQ(text()->document()->blockCount(), 52);
    auto* scroll = text()->verticalScrollBar();
    // Without this check the next one could pass with nothing to scroll, as 0 equals 0.
    EXPECT_GT(scroll->maximum(), 0);
    EXPECT_EQ(scroll->value(), scroll->maximum());
    EXPECT_EQ(text()->horizontalScrollBar()->value(), 0);
}

// A failure opens the log after its lines came in while it was closed; the last of them is longer
// than the view. The view shows the end of the log with every line from its beginning, and no
// later line leaves it scrolled sideways, though the person may scroll there by keyboard.
TEST_F(WindowTest, AfterAFailureTheLogShowsItsLastLinesFromTheirBeginning) {
    root->show();
    QCoreApplication::processEvents();
    for (int i = 0; i < 30; ++i) q->push(msg::Log{"  step " + std::to_string(i)});
    const std::string last = "into upgrade mode with the six steps above and run this again. ";
    q->push(msg::Log{last + std::string(120, '.')});
    // Queued last, so the log opens only after all 31 lines have been added to the closed view.
    q->push(msg::Fail{"The unit left the bus during the write."});
    w->_pump();
    QCoreApplication::processEvents();
    ASSERT_TRUE(w->is_expanded());
    QScrollBar* sideways = text()->horizontalScrollBar();
    QScrollBar* down = text()->verticalScrollBar();
    // Used twice, after the failure and after a later line. It first requires room to scroll
    // sideways, since a position of 0 proves nothing when the line fits.
    const auto expect_end_from_the_left = [&] {
        EXPECT_GT(sideways->maximum(), 0) << "the last line fits the view";
        EXPECT_EQ(sideways->value(), 0);
        EXPECT_EQ(down->value(), down->maximum());
        // The last line's first character stands at the view's left, inside the view.
        QTextCursor start(text()->document()->lastBlock());
        // cursorRect answers in the viewport's coordinates, so a left edge of 0 or 1 means that
        // the line's first character is in view.
        const QRect at = text()->cursorRect(start);
        EXPECT_TRUE(text()->viewport()->rect().contains(at)) << at.x() << "," << at.y();
        EXPECT_LE(at.left(), 1);
    };
    expect_end_from_the_left();

    // The keys move the view off its left edge on purpose. The next log line then has to bring it
    // back, which a view that had never moved could not show.
    text()->setFocus();
    QTest::keyClick(text(), Qt::Key_Right);
    QTest::keyClick(text(), Qt::Key_Right);
    EXPECT_GT(sideways->value(), 0) << "the person can scroll sideways by keyboard";
    apply(msg::Log{last + std::string(100, '!')});
    QCoreApplication::processEvents();
    expect_end_from_the_left();
}

// The failure text goes to the status and not into the log, so the clipboard holds just the two
// opening lines. The copy then replaces that status with its own message and colour.
TEST_F(WindowTest, CopyPutsTheLinesOnTheClipboardWithoutALastLineBreak) {
    apply(msg::Fail{"A failure."});
    w->on_copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
              w->logged()[0] + "\n" + w->logged()[1]);
    EXPECT_EQ(status_text(), "The log is on the clipboard.");
    EXPECT_EQ(dot_colour(), QColor("#2e9451"));
}

}  // namespace
}  // namespace zemro::ui::testing
