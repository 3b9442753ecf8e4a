// A 12 × 12 drawing area with one filled circle: the status dot and the watch light.
#pragma once

#include <QColor>
#include <QWidget>

namespace zemro::ui {

class Dot : public QWidget {
public:
    Dot(const QColor& fill, QWidget* parent = nullptr);
    void set_fill(const QColor& fill);
    QColor fill() const { return fill_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_;
};

}  // namespace zemro::ui
