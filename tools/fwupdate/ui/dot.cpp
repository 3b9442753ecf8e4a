/*
 * Paints one filled circle on the card's colour, and asks for a repaint only when the fill really
 * changes.
 */
#include "dot.h"

#include "palette.h"

#include <QPainter>

namespace zemro::ui {

Dot::Dot(const QColor& fill, QWidget* parent) : QWidget(parent), fill_(fill) {
    setFixedSize(12, 12);
}

void Dot::set_fill(const QColor& fill) {
    if (fill == fill_) return;
    fill_ = fill;
    update();
}

void Dot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Filled before the circle, so that its antialiased edge blends into the card's colour.
    painter.fillRect(rect(), qt_colour(model::ColourRole::card));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill_);
    painter.drawEllipse(QRectF(1, 1, 10, 10));  // from (1, 1) to (11, 11), no outline
}

}  // namespace zemro::ui
