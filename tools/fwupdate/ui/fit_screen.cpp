// Keeping the window inside the screen. The window sizes itself to its content, and a long status
// text with the steps panel, the bar and the Details log all shown can be taller than a small
// screen. What gives up height is the layout rule's decision (`fit_to_screen`); here the window
// is measured for it and the answer applied. The window moves back inside the screen when an
// edge of it would be past.
#include "updater.h"

#include "window_layout.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <functional>

namespace zemro::ui {

namespace {

namespace L = model::layout;

// The frame is known once the window is shown; before that, room for a title bar.
constexpr int FRAME_GUESS = 40;

// Lays out every layout from the innermost outwards, so that the sizes read next are current: Qt
// would otherwise finish each nested layout only when its posted request comes round.
void settle(QWidget* widget) {
    for (QObject* child : widget->children())
        if (auto* piece = qobject_cast<QWidget*>(child); piece && !piece->isWindow()) settle(piece);
    if (QLayout* layout = widget->layout()) {
        layout->invalidate();
        layout->activate();
    }
}

// Fits the window again once it is shown, when its frame and screen are known.
class RefitOnShow : public QObject {
public:
    RefitOnShow(QObject* parent, std::function<void()> fit)
        : QObject(parent), fit_(std::move(fit)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) fit_();
        return false;
    }

private:
    std::function<void()> fit_;
};

}  // namespace

void Updater::_watch_screen_fit() {
    root->installEventFilter(new RefitOnShow(context_.data(), [this] { _fit_screen(); }));
}

int Updater::_log_height(int count) const {
    return count * QFontMetrics(text->font()).lineSpacing() + 2 * L::LOG_PAD_TOP + 4;
}

void Updater::_fit_screen() {
    // A log view that showed its last line still shows it at its new height.
    QScrollBar* log_scroll = text->verticalScrollBar();
    const bool at_end = log_scroll->value() == log_scroll->maximum();
    _fit_height();
    if (at_end) log_scroll->setValue(log_scroll->maximum());
    _move_inside();
}

void Updater::_fit_height() {
    // Everything at its natural size first.
    _fit_status();
    text->setFixedHeight(_log_height(L::LOG_LINES));
    settle(root);

    QScreen* screen = root->screen();
    if (!screen) return;
    const int frame =
        root->isVisible() ? root->frameGeometry().height() - root->height() : FRAME_GUESS;
    const L::Fit fit =
        L::fit_to_screen({.work_height = screen->availableGeometry().height(),
                          .frame_height = frame,
                          .content_height = root->sizeHint().height(),
                          .log_shown = shown().expanded,
                          .log_line_height = QFontMetrics(text->font()).lineSpacing(),
                          .status_height = status_box->height(),
                          .status_line_height = QFontMetrics(status->font()).lineSpacing()});
    if (fit.log_lines == L::LOG_LINES && !fit.status_scrolls) return;
    text->setFixedHeight(_log_height(fit.log_lines));
    if (fit.status_scrolls) _fit_status(fit.status_height);
    settle(root);
}

// Moved only when some edge is past the available area, and then no further than needed (the
// layout rule's `keep_inside`).
void Updater::_move_inside() {
    QScreen* screen = root->screen();
    if (!screen || !root->isVisible()) return;
    const QRect available = screen->availableGeometry();
    const QRect at = root->frameGeometry();
    const int x =
        L::keep_inside(at.x(), at.width(), available.left(), available.left() + available.width());
    const int y =
        L::keep_inside(at.y(), at.height(), available.top(), available.top() + available.height());
    if (x != at.x() || y != at.y()) root->move(x, y);
}

}  // namespace zemro::ui
