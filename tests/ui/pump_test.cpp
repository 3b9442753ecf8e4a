// The UI messages as the pump applies them, and the job runner around a worker thread.
#include "window_fixture.h"

#include "click_label.h"
#include "error_report.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include <atomic>
#include <future>
#include <sstream>

namespace zemro::ui::testing {
namespace {

using Pair = std::pair<std::string, std::string>;

std::vector<std::string> tail(const std::vector<std::string>& lines, std::size_t from) {
    return {lines.begin() + static_cast<std::ptrdiff_t>(from), lines.end()};
}

TEST_F(WindowTest, LogMessagesAreSplitAtLineBreaks) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"one", {"one"}},
        {"one\ntwo", {"one", "two"}},
        {"one\n", {"one"}},
        {"", {""}},
        {"\n", {""}},
        {"a\n\nb\n", {"a", "", "b"}},
        {"  indented detail", {"  indented detail"}},
        {"crlf\r\nends\r\n", {"crlf", "ends"}},
        {"lone\rcr", {"lone", "cr"}},
        {"\r\n", {""}},
    };
    for (const auto& [payload, expected] : cases) {
        const std::size_t before = w->logged().size();
        apply("log", payload);
        EXPECT_EQ(tail(w->logged(), before), expected) << "payload: " << payload;
    }
    // The view holds the same lines as `lines`.
    std::string all;
    for (std::size_t i = 0; i < w->logged().size(); ++i) all += (i ? "\n" : "") + w->logged()[i];
    EXPECT_EQ(text()->toPlainText().toStdString(), all);
}

TEST_F(WindowTest, VersionButtonAndStatusMessagesChangeTheirPieces) {
    apply("device", std::string("1.1.13"));
    EXPECT_EQ(w->device_version(), "1.1.13");
    EXPECT_EQ(v_device()->text().toStdString(), "1.1.13");
    apply("device", std::string());
    EXPECT_EQ(w->device_version(), "");
    EXPECT_EQ(v_device()->text().toStdString(), "not connected");

    apply("server", std::string("1.1.17"));
    EXPECT_EQ(v_server()->text().toStdString(), "1.1.17");
    apply("server", std::string());
    EXPECT_EQ(v_server()->text().toStdString(), "unknown");

    apply("button", std::string("Update firmware"));
    EXPECT_EQ(btn()->text().toStdString(), "Update firmware");

    apply("status", Pair{"Firmware 1.1.17 is available.", "busy"});
    EXPECT_EQ(status_text(), "Firmware 1.1.17 is available.");
    EXPECT_EQ(dot_colour(), QColor("#d79a2b"));
}

TEST_F(WindowTest, ProgressShowsAHiddenBarAndSetsItsValue) {
    root->show();
    apply("progress", 250);
    EXPECT_TRUE(bar_slot()->isVisible());
    EXPECT_EQ(bar()->value(), 250);
    apply("bar", false);
    EXPECT_FALSE(bar_slot()->isVisible());
    apply("progress", 1000);
    EXPECT_TRUE(bar_slot()->isVisible());
    EXPECT_EQ(bar()->value(), 1000);
    apply("steps", true);
    EXPECT_TRUE(steps_slot()->isVisible());
}

TEST_F(WindowTest, FailOpensTheLogOnceAndNeverClosesIt) {
    root->show();
    apply("fail", std::string("It went wrong."));
    EXPECT_EQ(status_text(), "It went wrong.");
    EXPECT_EQ(dot_colour(), QColor("#c0392b"));
    EXPECT_TRUE(w->is_expanded());
    apply("fail", std::string("Again."));
    EXPECT_TRUE(w->is_expanded());
    EXPECT_TRUE(logwrap()->isVisible());
    EXPECT_EQ(toggle()->text().toStdString(), "\u25BE  Details");
}

TEST_F(WindowTest, UnknownKindsAndMisshapenPayloadsChangeNothing) {
    root->show();
    auto snapshot = [&] {
        std::ostringstream s;
        s << status_text() << '|' << v_device()->text().toStdString() << '|'
          << v_server()->text().toStdString() << '|' << btn()->text().toStdString() << '|'
          << bar()->value() << '|' << w->is_busy() << w->is_expanded() << w->is_watching() << '|'
          << w->logged().size() << '|' << stack().size() << '|'
          << dot_colour().name().toStdString();
        return s.str();
    };
    const std::string before = snapshot();
    apply("Log", std::string("capitalised kinds are other kinds"));
    apply("logs", std::string("x"));
    apply("", std::string("x"));
    apply("status", std::string("a text where a pair belongs"));
    apply("progress", std::string("620"));
    apply("fail", 3);
    apply("device", true);
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(q->take().has_value());
}

// Waits for the worker to post "done" and gives back everything it posted, in order.
std::vector<UiMessage> drain_until_done(MessageQueue& q) {
    std::vector<UiMessage> got;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (got.empty() || got.back().kind != "done") {
        if (std::chrono::steady_clock::now() > until) break;
        if (auto m = q.take())
            got.push_back(std::move(*m));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return got;
}

TEST_F(WindowTest, AFailingJobLogsItsReportThenFailsThenIsDone) {
    root->show();
    apply("button", std::string("Update firmware"));
    w->start([] {
        try {
            raise("The download was cut short.");
        } catch (...) {
            raise_nested("The download does not match its published SHA-256. Nothing was written.");
        }
    });
    auto posted = drain_until_done(*q);
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(posted[0].kind, "log");
    EXPECT_EQ(posted[1].kind, "fail");
    EXPECT_EQ(posted[2].kind, "done");
    const std::string report = std::get<std::string>(posted[0].payload);
    EXPECT_NE(report.find("The download was cut short."), std::string::npos);
    EXPECT_TRUE(report.ends_with(
        "runtime_error: The download does not match its published SHA-256. Nothing was written."))
        << report;
    EXPECT_EQ(std::get<std::string>(posted[1].payload),
              "The download does not match its published SHA-256. Nothing was written.");

    // All three in one drain: the report in the log, the status red, the log open, buttons back.
    const std::size_t before = w->logged().size();
    for (auto& m : posted) q->push(std::move(m));
    EXPECT_TRUE(w->is_busy());
    w->_pump();
    std::string logged;
    for (std::size_t i = before; i < w->logged().size(); ++i)
        logged += (i > before ? "\n" : "") + w->logged()[i];
    EXPECT_EQ(logged, report);
    EXPECT_EQ(status_text(),
              "The download does not match its published SHA-256. Nothing was written.");
    EXPECT_EQ(dot_colour(), QColor("#c0392b"));
    EXPECT_TRUE(w->is_expanded());
    EXPECT_FALSE(w->is_busy());
    EXPECT_TRUE(btn()->isEnabled() && btn_file()->isEnabled());
    EXPECT_EQ(btn()->text().toStdString(), "Update firmware");
}

TEST_F(WindowTest, AJobThatReturnsPostsOnlyDoneAfterItsOwnMessages) {
    w->start([this] {
        w->post("status", Pair{"Working.", "busy"});
        w->post("fail", std::string("Could not find the update address."));
    });
    auto posted = drain_until_done(*q);
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(posted[0].kind, "status");
    EXPECT_EQ(posted[1].kind, "fail");
    EXPECT_EQ(posted[2].kind, "done");
    for (auto& m : posted) q->push(std::move(m));
    w->_pump();
    EXPECT_EQ(status_text(), "Could not find the update address.");
    EXPECT_FALSE(w->is_busy());
}

TEST_F(WindowTest, ButtonsAreDisabledExactlyWhileAJobRunsAndASecondStartIsRefused) {
    root->show();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> runs{0};
    const std::size_t lines_before = w->logged().size();

    w->start([&, released] {
        ++runs;
        released.wait();
    });
    EXPECT_TRUE(w->is_busy());
    EXPECT_FALSE(btn()->isEnabled());
    EXPECT_FALSE(btn_file()->isEnabled());
    EXPECT_TRUE(btn2()->isEnabled());
    EXPECT_TRUE(toggle()->isEnabled());

    w->start([&] { runs += 100; });  // refused silently
    w->on_primary();                 // so is the primary button's job
    for (int i = 0; i < 5; ++i) {
        w->_pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(w->is_busy());
    EXPECT_FALSE(btn()->isEnabled());

    release.set_value();
    ASSERT_TRUE(pump_until([&] { return !w->is_busy(); }));
    EXPECT_TRUE(btn()->isEnabled());
    EXPECT_TRUE(btn_file()->isEnabled());
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(w->logged().size(), lines_before);
    EXPECT_EQ(status_text(), "Checking...");

    // Idle again: the next job starts.
    w->start([&] { ++runs; });
    ASSERT_TRUE(pump_until([&] { return !w->is_busy(); }));
    EXPECT_EQ(runs.load(), 2);
}

TEST_F(WindowTest, ThePumpRunsOnItsTimerAndAppliesMessagesInOrder) {
    w->start([this] {
        for (int i = 0; i < 200; ++i) w->post("progress", i * 5);
        w->post("log", std::string("finished"));
    });
    // Only the event loop drives the pump here.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (w->is_busy() && std::chrono::steady_clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(w->is_busy());
    EXPECT_EQ(bar()->value(), 995);
    EXPECT_EQ(w->logged().back(), "finished");
}

}  // namespace
}  // namespace zemro::ui::testing
