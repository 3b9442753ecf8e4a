// The watch light on the simulated unit: it polls the bus only while the write job asks.
#include "window_fixture.h"

#include <QLabel>
#include <QTimer>

#include <cstdlib>
#include <filesystem>

namespace zemro::ui::testing {
namespace {

namespace fs = std::filesystem;

class WatchTest : public WindowTest {
protected:
    void SetUp() override {
        state = fs::temp_directory_path() / ("zemro-ui-watch-" + std::to_string(::getpid()));
        fs::remove_all(state);
        ::setenv("ZEMRO_SIM_STATE", state.c_str(), 1);
        WindowTest::SetUp();
    }
    void TearDown() override {
        WindowTest::TearDown();
        ::unsetenv("ZEMRO_SIM_STATE");
        ::unsetenv("ZEMRO_SIM_TIMELINE");
        fs::remove_all(state);
    }

    static void on_bus(const char* timeline) { ::setenv("ZEMRO_SIM_TIMELINE", timeline, 1); }

    bool found() const {
        return wdot()->fill() == QColor("#2e9451") &&
               wtext()->text() == "Unit found in upgrade mode." &&
               wtext()->styleSheet().contains(INK);
    }
    bool waiting() const {
        return wdot()->fill() == QColor("#d79a2b") &&
               wtext()->text() == "Waiting for the unit..." &&
               wtext()->styleSheet().contains(MUTED);
    }

    // Runs the event loop (and so the light's own timer) for a while.
    static void run_loop(int ms) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    fs::path state;
};

TEST_F(WatchTest, TheLightShowsTheBootloaderAtOnceAndFollowsTheBus) {
    on_bus("boot@0");
    apply("steps", true);
    EXPECT_TRUE(waiting());  // nothing polls before the job asks
    apply("watch", true);
    EXPECT_TRUE(w->is_watching());
    EXPECT_TRUE(found());  // the first poll runs at once

    on_bus("app@0");
    run_loop(POLL_MS + 600);
    EXPECT_TRUE(waiting());
    EXPECT_TRUE(watch_timer()->isActive());
}

TEST_F(WatchTest, WatchFalseLeavesTheLightAsItWasAndTrueUpdatesItAtOnce) {
    on_bus("boot@0");
    apply("watch", true);
    ASSERT_TRUE(found());
    apply("watch", false);
    on_bus("none@0");
    run_loop(POLL_MS + 600);
    EXPECT_TRUE(found());  // the scheduled poll found the flag false and stopped
    EXPECT_FALSE(watch_timer()->isActive());

    apply("watch", true);
    EXPECT_TRUE(waiting());
    // A second "watch" true joins the running series instead of starting another.
    apply("watch", true);
    EXPECT_TRUE(watch_timer()->isActive());
    on_bus("boot@0");
    run_loop(POLL_MS + 600);
    EXPECT_TRUE(found());
}

}  // namespace
}  // namespace zemro::ui::testing
