// A label that runs an action when the left mouse button is pressed on it (the Details toggle).
#pragma once

#include <QLabel>
#include <QMouseEvent>

#include <functional>

namespace zemro::ui {

class ClickLabel : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> on_press;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && on_press) {
            on_press();
            event->accept();
            return;
        }
        QLabel::mousePressEvent(event);
    }
};

}  // namespace zemro::ui
