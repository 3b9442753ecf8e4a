// The Qt window drawing what the pump applies: each piece shows its part of the model, the pump
// runs on its own timer, and the buttons follow a job on a real worker thread.
#include "window_fixture.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include <atomic>
#include <future>

namespace zemro::ui::testing {
namespace {

// Feeds each message through the real queue and one pump, then reads the widgets back. An empty
// version is sent as well as a filled one, because the labels must then show a placeholder rather
// than go blank.
TEST_F(WindowTest, VersionsButtonAndStatusAreDrawnAsTheMessagesSay) {
    apply(msg::Device{"1.1.13"});
    EXPECT_EQ(v_device()->text().toStdString(), "1.1.13");
    apply(msg::Device{""});
    EXPECT_EQ(v_device()->text().toStdString(), "not connected");
    apply(msg::Server{"1.1.17"});
    EXPECT_EQ(v_server()->text().toStdString(), "1.1.17");
    apply(msg::Server{""});
    EXPECT_EQ(v_server()->text().toStdString(), "unknown");
    apply(update::update_firmware_button());
    EXPECT_EQ(btn()->text().toStdString(), "Update firmware");

    // Each state's colour on the dot; the text whole, line breaks included.
    const std::pair<State, const char*> colours[] = {{State::idle, "#b6bcc6"},
                                                     {State::busy, "#d79a2b"},
                                                     {State::ok, "#2e9451"},
                                                     {State::bad, "#c0392b"}};
    for (const auto& [state, colour] : colours) {
        apply(msg::Status{"line one\nline two", state});
        EXPECT_EQ(dot_colour(), QColor(colour)) << colour;
    }
    EXPECT_EQ(status_text(), "line one\nline two");
}

// The window is shown first because isVisible() stays false for a child of a hidden root, whatever
// the bar's own state.
TEST_F(WindowTest, TheBarIsPlacedWithItsValueAndFailOpensTheLog) {
    root->show();
    apply(msg::Progress{250});
    EXPECT_TRUE(bar_slot()->isVisible());
    EXPECT_EQ(bar()->value(), 250);
    apply(msg::Bar{false});
    EXPECT_FALSE(bar_slot()->isVisible());
    // Progress alone must bring back a bar that Bar{false} took away; no Bar{true} comes before
    // it.
    apply(msg::Progress{1000});
    EXPECT_TRUE(bar_slot()->isVisible());
    EXPECT_EQ(bar()->value(), 1000);

    apply(msg::Fail{"It went wrong."});
    EXPECT_EQ(status_text(), "It went wrong.");
    EXPECT_EQ(dot_colour(), QColor("#c0392b"));
    EXPECT_TRUE(logwrap()->isVisible());
    EXPECT_EQ(toggle()->text().toStdString(), "\u25BE  Details");
}

TEST_F(WindowTest, TheLogViewHoldsTheSameLinesAsTheModel) {
    apply(msg::Log{"one\ntwo"});
    apply(msg::Log{""});
    apply(msg::Log{"three"});
    std::string all;
    // The newline goes between lines and not after the last, so an empty log line still counts as
    // a line of its own in the comparison.
    for (std::size_t i = 0; i < w->logged().size(); ++i) all += (i ? "\n" : "") + w->logged()[i];
    EXPECT_EQ(text()->toPlainText().toStdString(), all);
    // The three messages hold at most four lines, so the count also takes in what the window
    // logged before them; a change to those earlier lines changes this number.
    EXPECT_EQ(w->logged().size(), 6u);
}

TEST_F(WindowTest, ButtonsAreDisabledExactlyWhileAJobRunsOnTheWorker) {
    root->show();
    std::promise<void> release;
    // Holding the job on a future keeps it running for as long as the checks need, with no
    // reliance on timing. The shared kind can be copied, and so can the lambda that captures it.
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> runs{0};

    w->start([&runs, released] {
        ++runs;
        released.wait();
    });
    EXPECT_FALSE(btn()->isEnabled());
    EXPECT_FALSE(btn_file()->isEnabled());
    EXPECT_TRUE(btn2()->isEnabled());
    EXPECT_TRUE(toggle()->isEnabled());

    w->on_primary();  // refused: a job runs
    w->_pump();
    EXPECT_FALSE(btn()->isEnabled());

    // This must come before the wait below: the job cannot end until it is released, and the wait
    // would run into its time limit.
    release.set_value();
    ASSERT_TRUE(pump_until([&] { return btn()->isEnabled(); }));
    EXPECT_TRUE(btn_file()->isEnabled());
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(status_text(), "Checking...");
}

TEST_F(WindowTest, ThePumpRunsOnItsTimerAndAppliesMessagesInOrder) {
    // The job gets its own share of the queue, as capturing the member q would capture the
    // fixture's pointer instead.
    w->start([queue = q] {
        for (int i = 0; i < 200; ++i) queue->push(msg::Progress{i * 5});
        queue->push(msg::Log{"finished"});
    });
    // Only the event loop drives the pump here.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (w->is_busy() && std::chrono::steady_clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(w->is_busy());
    // The last value pushed is 199 * 5 = 995, so an earlier one left on the bar means messages
    // were lost or applied out of order.
    EXPECT_EQ(bar()->value(), 995);
    EXPECT_EQ(w->logged().back(), "finished");
    EXPECT_EQ(text()->toPlainText().split('\n').last().toStdString(), "finished");
}

}  // namespace
}  // namespace zemro::ui::testing
