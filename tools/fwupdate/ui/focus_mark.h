// The focus mark in Qt: the frame that the layout rule draws around the control with the keyboard's
// focus. A widget of its own above every other, shaped to the frame alone and passing every click
// through, so that it covers nothing of the control and follows it wherever the layout moves it.
#pragma once

#include "window_layout.h"

#include <QPointer>
#include <QWidget>

namespace zemro::ui {

class FocusMark final : public QWidget {
public:
    explicit FocusMark(QWidget* window);

    // Frames `frame` (the control, or the log's box for the log) as `ring` says; nullptr takes
    // the mark away.
    void mark(QWidget* frame, model::layout::FocusRing ring);
    QWidget* marked() const { return frame_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();
    // Follows the frame and every widget between it and the window, which move it.
    void watch(QWidget* frame, bool on);

    QPointer<QWidget> frame_;
    model::layout::FocusRing ring_{0, 0};
};

}  // namespace zemro::ui
