// Keeping the window inside the screen. The window sizes itself to its content, and a long status
// text with the steps panel, the bar and the Details log all shown can be taller than a small
// screen. Then the log view gives up height first, down to a few lines, and after it the status
// line, which scrolls; the window moves back inside the screen when an edge of it would be past.
#include "updater.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <functional>

namespace zemro::ui {

namespace {

constexpr int LOG_LINES = 12;
constexpr int LOG_MIN_LINES = 4;
constexpr int STATUS_MIN_LINES = 3;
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
    return count * QFontMetrics(text->font()).lineSpacing() + 12 + 4;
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
    text->setFixedHeight(_log_height(LOG_LINES));
    settle(root);

    QScreen* screen = root->screen();
    if (!screen) return;
    const int frame =
        root->isVisible() ? root->frameGeometry().height() - root->height() : FRAME_GUESS;
    int excess = root->sizeHint().height() + frame - screen->availableGeometry().height();
    if (excess <= 0) return;
    if (shown().expanded) {
        const int given = std::min(excess, text->height() - _log_height(LOG_MIN_LINES));
        text->setFixedHeight(text->height() - given);
        excess -= given;
    }
    if (excess > 0) {
        const int line = QFontMetrics(status->font()).lineSpacing();
        _fit_status(std::max(STATUS_MIN_LINES * line, status_box->height() - excess));
    }
    settle(root);
}

// Moved only when some edge is past the available area, and then no further than needed.
void Updater::_move_inside() {
    QScreen* screen = root->screen();
    if (!screen || !root->isVisible()) return;
    const QRect available = screen->availableGeometry();
    const QRect at = root->frameGeometry();
    const int x = std::clamp(at.x(), available.left(),
                             std::max(available.left(), available.right() + 1 - at.width()));
    const int y = std::clamp(at.y(), available.top(),
                             std::max(available.top(), available.bottom() + 1 - at.height()));
    if (x != at.x() || y != at.y()) root->move(x, y);
}

}  // namespace zemro::ui
