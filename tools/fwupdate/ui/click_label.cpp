/*
 * Runs a text label's action for the mouse, the keyboard and screen readers, all through the one
 * `on_press` callback. Events that press nothing go on to QLabel. Screen readers reach the
 * callback through an interface that a factory makes, so the factory has to be installed before
 * they find a button here.
 */
#include "click_label.h"

#include "button_keys.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>

namespace zemro::ui {

ClickLabel::ClickLabel(QWidget* parent) : QLabel(parent) { setFocusPolicy(Qt::StrongFocus); }

void ClickLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && on_press) {
        on_press();
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

void ClickLabel::keyPressEvent(QKeyEvent* event) {
    if (model::presses(key_of(*event)) && on_press) {
        // A repeat from a held key is accepted but runs nothing, so holding Enter does not flip
        // the toggle back and forth.
        if (!event->isAutoRepeat()) on_press();
        event->accept();
        return;
    }
    QLabel::keyPressEvent(event);
}

namespace {

// A button to screen readers: its name is the widget's accessible name, its one action presses it.
class ToggleAccess final : public QAccessibleWidget {
public:
    explicit ToggleAccess(ClickLabel* toggle) : QAccessibleWidget(toggle, QAccessible::Button) {}

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        auto* toggle = static_cast<ClickLabel*>(widget());
        if (name == pressAction() && toggle->on_press) toggle->on_press();
    }
};

QAccessibleInterface* toggle_access(const QString&, QObject* object) {
    if (auto* toggle = dynamic_cast<ClickLabel*>(object)) return new ToggleAccess(toggle);
    return nullptr;
}

}  // namespace

void install_toggle_access() {
    // The static's initialiser runs once per process, so a second window does not install the
    // factory again.
    static const bool installed = [] {
        QAccessible::installFactory(toggle_access);
        return true;
    }();
    (void)installed;
}

}  // namespace zemro::ui
