// The Details toggle: it looks like a text and acts like a button. A press of the left mouse
// button runs its action at once (a quick second press, which Qt delivers as a double-click, is a
// press of its own), and so do Space and Enter while it has the keyboard's focus (the window's
// focus mark shows it). Screen readers know it as a button (see `install_toggle_access`).
#pragma once

#include <QLabel>

#include <functional>

namespace zemro::ui {

class ClickLabel : public QLabel {
public:
    explicit ClickLabel(QWidget* parent = nullptr);
    std::function<void()> on_press;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// Makes Qt's accessibility tree show every ClickLabel as a push button with a press action.
void install_toggle_access();

}  // namespace zemro::ui
