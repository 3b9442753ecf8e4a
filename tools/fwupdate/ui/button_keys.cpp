/*
 * Lets the Enter keys click a Qt push button, through an event filter that translates Qt's key
 * codes and asks the model which keys press.
 */
#include "button_keys.h"

#include <QKeyEvent>
#include <QPushButton>

namespace zemro::ui {

namespace {

using model::Key;

class EnterPresses final : public QObject {
public:
    // The button is also the filter's parent, so Qt deletes the filter with it and button_ never
    // dangles.
    explicit EnterPresses(QPushButton* button) : QObject(button), button_(button) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
        const auto& press = static_cast<const QKeyEvent&>(*event);
        const Key key = key_of(press);
        // Space stays with the button itself, which shows it pressed until the key goes up.
        if (key == Key::space || !model::presses(key)) return QObject::eventFilter(watched, event);
        // A held key clicks once; its repeats are still consumed, so they go no further than this
        // filter.
        if (!press.isAutoRepeat()) button_->click();
        return true;
    }

private:
    QPushButton* button_;
};

}  // namespace

Key key_of(const QKeyEvent& event) {
    switch (event.key()) {
        case Qt::Key_Space: return Key::space;
        case Qt::Key_Return: return Key::enter;
        case Qt::Key_Enter: return Key::keypad_enter;
        case Qt::Key_Escape: return Key::escape;
        default: return Key::other;
    }
}

void press_with_enter(QPushButton* button) { button->installEventFilter(new EnterPresses(button)); }

}  // namespace zemro::ui
