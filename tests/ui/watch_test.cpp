// The watch light as drawn: its two looks, and its timer, which the window arms for each poll the
// model asks for. The test runs the light's polls itself instead of waiting for the timer.
#include "window_fixture.h"

#include <QLabel>
#include <QTimer>

namespace zemro::ui::testing {
namespace {

// A bus on which the test puts the bootloader or takes it away.
struct TestBus final : update::Bootloader {
    bool there = false;
    bool in_upgrade_mode() override { return there; }
    bool flash(std::span<const std::uint8_t>, const isp::LogFn&, const isp::ProgressFn&,
               bool) override {
        throw std::logic_error("the watch light never writes");
    }
};

class WatchTest : public WindowTest {
protected:
    void SetUp() override {
        setup.bootloader = bus;
        WindowTest::SetUp();
    }

    bool found() const {
        return wdot()->fill() == QColor("#2e9451") &&
               wtext()->text() == "Unit found in upgrade mode." &&
               wtext()->styleSheet().contains("#1b1d21");
    }
    bool waiting() const {
        return wdot()->fill() == QColor("#d79a2b") &&
               wtext()->text() == "Waiting for the unit..." &&
               wtext()->styleSheet().contains("#6b7280");
    }

    std::shared_ptr<TestBus> bus = std::make_shared<TestBus>();
};

TEST_F(WatchTest, TheLightShowsTheBootloaderAtOnceAndFollowsTheBus) {
    bus->there = true;
    apply(msg::Steps{true});
    EXPECT_TRUE(waiting());  // nothing polls before the job asks
    EXPECT_FALSE(watch_timer()->isActive());
    apply(msg::Watch{true});
    EXPECT_TRUE(waiting()) << "applying a message touched the bus";
    EXPECT_TRUE(watch_timer()->isActive());  // the first poll at once, on the timer
    EXPECT_EQ(watch_timer()->interval(), 0);
    w->_watch();
    EXPECT_TRUE(found());
    EXPECT_TRUE(watch_timer()->isActive());
    EXPECT_EQ(watch_timer()->interval(), 700);

    bus->there = false;
    w->_watch();  // the timer's next poll
    EXPECT_TRUE(waiting());
    EXPECT_TRUE(watch_timer()->isActive());
}

TEST_F(WatchTest, WatchFalseLeavesTheLightAsItWasAndStopsItsTimer) {
    bus->there = true;
    apply(msg::Watch{true});
    w->_watch();
    ASSERT_TRUE(found());
    apply(msg::Watch{false});
    bus->there = false;
    w->_watch();  // the poll already scheduled finds the flag false and stops
    EXPECT_TRUE(found());
    EXPECT_FALSE(watch_timer()->isActive());

    apply(msg::Watch{true});
    EXPECT_TRUE(watch_timer()->isActive());
    w->_watch();
    EXPECT_TRUE(waiting());
    apply(msg::Found{});  // the write job saw it first
    EXPECT_TRUE(found());
}

}  // namespace
}  // namespace zemro::ui::testing
