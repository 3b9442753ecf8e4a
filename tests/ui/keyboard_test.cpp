// The window by keyboard and for screen readers: the focus at start and its mark, Tab walks the
// buttons and the Details toggle in the window's visual order and leaves the log, Space and both
// Enter keys press the focused button or toggle, a double-click on the toggle is two presses, and
// each control carries the name and role a screen reader announces. Keys go to the focused widget
// as Qt delivers a person's keys.
#include "window_fixture.h"

#include "colours.h"
#include "window_layout.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QtTest/QTest>

#include <future>

namespace zemro::ui::testing {
namespace {

class KeyboardTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        root->show();
        QCoreApplication::processEvents();
    }

    void key(QWidget* to, int k, Qt::KeyboardModifiers with = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, k, with);
        QCoreApplication::sendEvent(to, &press);
        QKeyEvent release(QEvent::KeyRelease, k, with);
        QCoreApplication::sendEvent(to, &release);
    }
    // Tab (or Shift+Tab) on whatever has the focus; the object name of what has it then.
    std::string tab(bool back = false) {
        QWidget* focused = root->focusWidget();
        if (!focused) throw std::runtime_error("nothing in the window has the focus");
        key(focused, back ? Qt::Key_Backtab : Qt::Key_Tab,
            back ? Qt::ShiftModifier : Qt::NoModifier);
        return root->focusWidget() ? root->focusWidget()->objectName().toStdString() : "";
    }

    // Whether the window, as drawn now, shows the focus mark around `frame`: the middle of each
    // side of the ring, across its whole width, in the window's ink.
    bool marked(QWidget* frame, model::Kind kind) const {
        const QImage drawn = root->grab().toImage();
        const model::layout::FocusRing ring = model::layout::focus_ring(kind);
        const QRect r = QRect(frame->mapTo(root.get(), QPoint(0, 0)), frame->size())
                            .adjusted(-ring.outset, -ring.outset, ring.outset, ring.outset);
        const QColor ink(model::INK);
        for (int across = 0; across < ring.width; ++across)
            for (const QPoint at : {QPoint(r.left() + across, r.center().y()),
                                    QPoint(r.right() - across, r.center().y()),
                                    QPoint(r.center().x(), r.top() + across),
                                    QPoint(r.center().x(), r.bottom() - across)})
                if (drawn.pixelColor(at) != ink) return false;
        return true;
    }
};

// The window opens with the focus on the primary button, marked. A job that disables the button
// lends the focus to the Details toggle until it ends; a control the person chose keeps it.
TEST_F(KeyboardTest, TheFocusStartsOnThePrimaryButtonAndItsMarkFollowsIt) {
    using model::Kind;
    EXPECT_EQ(root->focusWidget(), btn());
    EXPECT_TRUE(marked(btn(), Kind::button));
    EXPECT_FALSE(marked(toggle(), Kind::toggle));

    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    w->start([released] { released.wait(); });
    EXPECT_EQ(root->focusWidget(), toggle());
    EXPECT_TRUE(marked(toggle(), Kind::toggle));
    EXPECT_FALSE(marked(btn(), Kind::button));
    release.set_value();
    ASSERT_TRUE(pump_until([&] { return !w->is_busy(); })) << "the job never ended";
    EXPECT_EQ(root->focusWidget(), btn()) << "the focus did not come back";

    EXPECT_EQ(tab(true), "btn2");
    w->start([] {});
    EXPECT_EQ(root->focusWidget(), btn2());
    ASSERT_TRUE(pump_until([&] { return !w->is_busy(); })) << "the job never ended";
    EXPECT_TRUE(marked(btn2(), Kind::button));

    w->on_toggle();
    text()->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    EXPECT_TRUE(marked(find<QWidget>("log_box"), Kind::log)) << "the log shows no mark";
}

// Enter and the keypad's Enter press whichever button has the focus, through Qt Test's key
// functions; a key held down presses once.
TEST_F(KeyboardTest, EnterAndKeypadEnterPressTheFocusedButton) {
    const struct {
        int key;
        Qt::KeyboardModifiers with;
    } enters[] = {{Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Enter, Qt::KeypadModifier}};
    for (const auto& enter : enters) {
        SCOPED_TRACE(enter.key);
        std::vector<model::Job> started;
        setup.start_job = [&started](std::shared_ptr<model::MessageQueue> queue, model::Job job) {
            started.push_back([queue, job] { model::run_job(*queue, job); });
        };
        make({});
        root->show();
        QCoreApplication::processEvents();
        const auto press = [&](QWidget* button) {
            button->setFocus(Qt::TabFocusReason);
            QTest::keyClick(button, static_cast<Qt::Key>(enter.key), enter.with);
        };

        press(toggle());
        EXPECT_TRUE(w->is_expanded());
        QKeyEvent held(QEvent::KeyPress, enter.key, enter.with, QString(), true);
        QCoreApplication::sendEvent(toggle(), &held);
        EXPECT_TRUE(w->is_expanded()) << "a key held down pressed again";

        press(find<QPushButton>("copy"));
        EXPECT_EQ(status_text(), "The log is on the clipboard.");
        press(find<QPushButton>("save"));
        press(btn_file());
        ASSERT_EQ(dialogs->asked.size(), 2u);
        EXPECT_TRUE(dialogs->asked[0].starts_with("save: ")) << dialogs->asked[0];
        EXPECT_TRUE(dialogs->asked[1].starts_with("open: ")) << dialogs->asked[1];

        press(btn());
        EXPECT_TRUE(w->is_busy()) << "the primary button started nothing";
        ASSERT_EQ(started.size(), 1u);
        started[0]();
        ASSERT_TRUE(pump_until([&] { return !w->is_busy(); }));

        press(btn2());
        EXPECT_FALSE(root->isVisible()) << "Close did not close the window";
        setup.start_job = nullptr;
    }
}

TEST_F(KeyboardTest, TabWalksTheButtonsAndTheToggleInVisualOrderAndLeavesTheLog) {
    btn_file()->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(tab(), "btn2");
    EXPECT_EQ(tab(), "btn");
    EXPECT_EQ(tab(), "toggle");
    EXPECT_EQ(tab(), "btn_file") << "the walk wraps, and skips the hidden log";

    w->on_toggle();
    toggle()->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(tab(), "text");
    EXPECT_EQ(tab(), "copy") << "Tab did not leave the log";
    EXPECT_EQ(tab(), "save");
    EXPECT_EQ(tab(true), "copy");
    EXPECT_EQ(tab(true), "text");
    EXPECT_EQ(tab(true), "toggle");
}

TEST_F(KeyboardTest, SpaceAndEnterOnTheFocusedTogglePressItEscClosesNothing) {
    toggle()->setFocus(Qt::TabFocusReason);
    for (QWidget* button : {static_cast<QWidget*>(btn()), static_cast<QWidget*>(btn2())})
        QTest::keyClick(button, Qt::Key_Escape);
    const struct {
        int key;
        bool expanded;
    } presses[] = {{Qt::Key_Space, true}, {Qt::Key_Return, false}, {Qt::Key_Enter, true}};
    for (const auto& p : presses) {
        key(toggle(), p.key);
        EXPECT_EQ(w->is_expanded(), p.expanded) << p.key;
    }
    key(text(), Qt::Key_Escape);
    key(toggle(), Qt::Key_Escape);
    EXPECT_TRUE(root->isVisible());
    EXPECT_TRUE(w->is_expanded());
}

// The second press of a quick double-click arrives as a double-click event: still a press.
TEST_F(KeyboardTest, ADoubleClickOnTheToggleIsTwoPresses) {
    const QPointF at(2, 2);
    const auto send = [&](QEvent::Type type) {
        QMouseEvent event(type, at, toggle()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(toggle(), &event);
    };
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                              QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease})
        send(type);
    EXPECT_FALSE(w->is_expanded());
    EXPECT_EQ(toggle()->text().toStdString(), "\u25B8  Details");
}

TEST_F(KeyboardTest, ControlsCarryTheirNamesAndRolesAndTheStatusIsAnnounced) {
    QAccessible::setActive(true);
    const struct {
        const char* object;
        QAccessible::Role role;
        const char* name;
    } controls[] = {
        {"toggle", QAccessible::Button, "Show details"},
        {"btn", QAccessible::Button, "Check again"},
        {"status", QAccessible::StaticText, "Checking..."},
        {"v_device", QAccessible::StaticText, "On your unit: \u2014"},
        {"bar", QAccessible::ProgressBar, "Write progress"},
        {"text", QAccessible::EditableText, "Details log"},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.object);
        QAccessibleInterface* access =
            QAccessible::queryAccessibleInterface(find<QWidget>(c.object));
        ASSERT_NE(access, nullptr);
        EXPECT_EQ(access->role(), c.role);
        EXPECT_EQ(access->text(QAccessible::Name).toStdString(), c.name);
    }
    // The toggle's press action is the toggle.
    QAccessibleInterface* toggle_access = QAccessible::queryAccessibleInterface(toggle());
    toggle_access->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(w->is_expanded());
    EXPECT_EQ(toggle_access->text(QAccessible::Name).toStdString(), "Hide details");

    // A new status is a new name, which Qt announces to a screen reader that listens (Qt's
    // offscreen platform has none, so the announcement itself is not seen here).
    apply(msg::Status{"Unit found.", State::ok});
    QAccessibleInterface* status_access = QAccessible::queryAccessibleInterface(status());
    EXPECT_EQ(status_access->text(QAccessible::Name).toStdString(), "Unit found.");
    QAccessible::setActive(false);
}

}  // namespace
}  // namespace zemro::ui::testing
