/*
 * Draws a frame around a widget as an overlay child of the window. `mark` picks the widget and
 * moves the event filters to it and its ancestors; their move, resize, show and hide events then
 * lead to `place`, which sets the geometry and the mask anew.
 */
#include "focus_mark.h"

#include "palette.h"

#include <QEvent>
#include <QPainter>
#include <QRegion>

namespace zemro::ui {

FocusMark::FocusMark(QWidget* window) : QWidget(window) {
    setObjectName("focus_mark");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void FocusMark::mark(QWidget* frame, model::layout::FocusRing ring) {
    if (frame != frame_) {
        if (frame_) watch(frame_, false);
        frame_ = frame;
        if (frame_) watch(frame_, true);
    }
    ring_ = ring;
    place();
}

void FocusMark::watch(QWidget* frame, bool on) {
    for (QWidget* w = frame; w && w != parentWidget(); w = w->parentWidget()) {
        if (on)
            w->installEventFilter(this);
        else
            w->removeEventFilter(this);
    }
}

bool FocusMark::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide: place(); break;
        default: break;
    }
    return QWidget::eventFilter(watched, event);
}

void FocusMark::place() {
    // Asks whether the widget would show along with the window, so the mark can be placed before
    // the window itself is shown.
    if (!frame_ || !frame_->isVisibleTo(parentWidget())) {
        hide();
        return;
    }
    const int out = ring_.outset;
    const QRect around = QRect(frame_->mapTo(parentWidget(), QPoint(0, 0)), frame_->size())
                             .adjusted(-out, -out, out, out);
    setGeometry(around);
    const QRect outer(QPoint(0, 0), around.size());
    const int in = ring_.width;
    // With an outset and a width of 2, a 100 × 30 widget gives a 104 × 34 outer rectangle less a
    // 100 × 30 inner one: a border 2 pixels thick.
    setMask(QRegion(outer).subtracted(QRegion(outer.adjusted(in, in, -in, -in))));
    raise();
    show();
    update();
}

void FocusMark::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), qt_colour(model::layout::FOCUS_COLOUR));
}

}  // namespace zemro::ui
