// The window's keys in Qt's terms: which of the model's keys a key event is, and Enter on a push
// button, which Qt presses with Space only outside a dialog.
#pragma once

#include "window_description.h"

class QKeyEvent;
class QPushButton;

namespace zemro::ui {

model::Key key_of(const QKeyEvent& event);

// Enter and the keypad's Enter press `button` while it has the focus, as Space does; a key held
// down presses it once.
void press_with_enter(QPushButton* button);

}  // namespace zemro::ui
