// Closing the window ends the event loop, also while a job runs.
#include "window_fixture.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <future>

namespace zemro::ui::testing {
namespace {

// Runs the event loop with `close` scheduled; false when the loop had to be ended by force.
bool loop_ends_after(const std::function<void()>& close) {
    bool forced = false;
    QTimer::singleShot(100, close);
    QTimer::singleShot(10000, [&] {
        forced = true;
        QApplication::exit(1);
    });
    QApplication::exec();
    return !forced;
}

TEST_F(WindowTest, TheCloseButtonEndsTheLoop) {
    root->show();
    EXPECT_TRUE(loop_ends_after([&] { btn2()->click(); }));
    EXPECT_FALSE(root->isVisible());
}

TEST_F(WindowTest, TheWindowsCloseBoxEndsTheLoopWhileAJobRuns) {
    root->show();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    w->start([released] { released.wait(); });
    ASSERT_FALSE(btn()->isEnabled());
    EXPECT_TRUE(btn2()->isEnabled());  // Close is never disabled
    EXPECT_TRUE(loop_ends_after([&] { root->windowHandle()->close(); }));
    EXPECT_FALSE(root->isVisible());
    release.set_value();  // the job ends; TearDown waits for its "done"
}

}  // namespace
}  // namespace zemro::ui::testing
