// The window by keyboard and for screen readers: Tab walks the buttons and the Details toggle in
// the window's visual order and leaves the log, Space and Enter press the focused toggle, a
// double-click on it is two presses, and each control carries the name and role a screen reader
// announces. Keys go to the focused widget as Qt
// delivers a person's keys.
#include "window_fixture.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>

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
};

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
