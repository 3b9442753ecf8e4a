// The window itself: building it from the window's description, and bringing its widgets in line
// with what the description says after every call into the model.
#include "updater.h"

#include "button_keys.h"
#include "click_label.h"
#include "dot.h"
#include "focus_mark.h"
#include "log_view.h"
#include "palette.h"
#include "platform_text.h"
#include "qt_dialogs.h"
#include "window_layout.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

namespace zemro::ui {

namespace {

namespace L = model::layout;
using model::ColourRole;
using model::Control;
using model::ControlState;
using model::FontRole;
using model::Kind;

QString qs(const std::string& s) { return QString::fromStdString(s); }

QString colours(ColourRole fg, ColourRole bg) {
    return QString("color: %1; background-color: %2;")
        .arg(model::colour_of(fg), model::colour_of(bg));
}

// A CARD panel with a 1-pixel LINE border; the selector keeps the border off its children.
QFrame* card(const char* name, QWidget* parent) {
    auto* f = new QFrame(parent);
    f->setObjectName(name);
    f->setStyleSheet(
        QString("QFrame#%1 { background-color: %2; border: %4px solid %3; }")
            .arg(name, model::colour_of(ColourRole::card), model::colour_of(ColourRole::line))
            .arg(L::BORDER));
    return f;
}

// A BG strip that holds one piece of the stack with the piece's margins around it.
QWidget* strip(const char* name, QWidget* piece, int top, QWidget* parent) {
    auto* s = new QWidget(parent);
    s->setObjectName(name);
    auto* layout = new QVBoxLayout(s);
    layout->setContentsMargins(L::MARGIN, top, L::MARGIN, 0);
    layout->setSpacing(0);
    if (piece) layout->addWidget(piece);
    return s;
}

// The dialogs of the setup, or Qt's own for the window in `root`.
UpdaterSetup with_dialogs(UpdaterSetup setup, QWidget* root) {
    if (!setup.dialogs) setup.dialogs = std::make_shared<QtDialogs>(root);
    return setup;
}

// A slot that runs `action` guarded: a failure is reported and the event loop goes on.
std::function<void()> guarded_slot(std::function<void()> action) {
    return [action = std::move(action)] { model::guarded(action); };
}

}  // namespace

Updater::Updater(QWidget* root_, model::WindowArgs args, UpdaterSetup setup)
    : FrontEnd(std::move(args), with_dialogs(std::move(setup), root_)),
      root(root_),
      context_(new QObject(root_)) {
    install_toggle_access();
    root->setWindowTitle(model::TITLE);
    QPalette palette = root->palette();
    palette.setColor(QPalette::Window, qt_colour(ColourRole::bg));
    root->setPalette(palette);
    root->setAutoFillBackground(true);

    for (const auto& file : icon_files()) {
        const QString path = QString::fromStdString(utf8_from_path(file));
        if (!QFileInfo(path).isFile()) continue;
        QIcon icon(path);
        if (icon.availableSizes().isEmpty() && icon.pixmap(32, 32).isNull()) continue;
        root->setWindowIcon(icon);
        break;
    }

    _build();
    drawn_ = shown();  // what _build drew; the lines are counted apart
    drawn_.lines.clear();

    pump_timer = new QTimer(context_.data());
    pump_timer->setObjectName("pump_timer");
    pump_timer->setTimerType(Qt::PreciseTimer);
    pump_timer->setInterval(PUMP_MS);
    QObject::connect(pump_timer, &QTimer::timeout, context_.data(),
                     guarded_slot([this] { _pump(); }));

    watch_timer = new QTimer(context_.data());
    watch_timer->setObjectName("watch_timer");
    watch_timer->setSingleShot(true);
    QObject::connect(watch_timer, &QTimer::timeout, context_.data(),
                     guarded_slot([this] { _watch(); }));

    // The opening lines, then the demo state or the check job; the first drain shows it all
    // before the window is first shown, and the timer drains every 80 ms from here on.
    model_.open();
    _pump();
    pump_timer->start();
}

Updater::~Updater() {
    delete context_.data();  // stops the timers and cuts every connection to this object
}

QWidget* Updater::widget(Control id) const {
    const auto all = model::controls();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].id == id) return widgets_[i];
    return nullptr;
}

// One widget per control of the description, with its object name and font; `_apply` gives it
// its text and state.
QWidget* Updater::_make(const model::ControlInfo& info, QWidget* parent) {
    QWidget* made = nullptr;
    switch (info.kind) {
        case Kind::button: {
            auto* button = new QPushButton(parent);
            button->setAutoDefault(false);
            press_with_enter(button);
            made = button;
            break;
        }
        case Kind::toggle: {
            auto* label = new ClickLabel(parent);
            label->setCursor(Qt::PointingHandCursor);
            label->on_press = guarded_slot([this] { on_toggle(); });
            made = label;
            break;
        }
        case Kind::progress: {
            auto* progress = new QProgressBar(parent);
            progress->setOrientation(Qt::Horizontal);
            progress->setRange(0, L::BAR_SCALE);
            progress->setValue(0);
            progress->setTextVisible(false);
            made = progress;
            break;
        }
        case Kind::log: made = new LogView(parent); break;
        case Kind::text: {
            auto* label = new QLabel(parent);
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            made = label;
            break;
        }
    }
    made->setObjectName(info.object_name);
    if (info.font != FontRole::button) made->setFont(qt_font(info.font));
    widgets_[static_cast<std::size_t>(&info - model::controls().data())] = made;
    return made;
}

void Updater::_build() {
    widgets_.assign(model::controls().size(), nullptr);
    const auto make = [this](Control id, QWidget* parent) {
        return _make(model::info_of(id), parent);
    };

    stack = new QVBoxLayout(root);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    // The window fits its content: the person cannot resize it, yet it follows what is shown.
    stack->setSizeConstraint(QLayout::SetFixedSize);

    // 1. Title row.
    const auto keep = [this](L::Strip piece, QWidget* strip) {
        strips_[static_cast<std::size_t>(piece)] = strip;
    };
    keep(L::Strip::title, strip("title_row", make(Control::heading, root), L::TITLE_TOP, root));

    // 2. Version card: the version rows, then the status row.
    QFrame* version_card = card("version_card", root);
    auto* card_layout = new QVBoxLayout(version_card);
    card_layout->setContentsMargins(L::BORDER, L::BORDER, L::BORDER, L::BORDER);
    card_layout->setSpacing(0);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(L::ROWS_SIDE, L::ROWS_TOP, L::ROWS_SIDE, L::ROWS_BOTTOM);
    grid->setHorizontalSpacing(L::ROWS_GAP);
    grid->setVerticalSpacing(0);
    grid->setColumnStretch(1, 1);
    card_layout->addLayout(grid);
    const std::pair<Control, Control> rows[] = {{Control::device_label, Control::device},
                                                {Control::server_label, Control::server}};
    for (int row = 0; row < 2; ++row) {
        QWidget* key = make(rows[row].first, version_card);
        key->setContentsMargins(0, L::LABEL_PAD, 0, L::LABEL_PAD);
        grid->addWidget(key, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(make(rows[row].second, version_card), row, 1,
                        Qt::AlignLeft | Qt::AlignVCenter);
    }
    v_device = static_cast<QLabel*>(widget(Control::device));
    v_server = static_cast<QLabel*>(widget(Control::server));

    auto* status_row = new QHBoxLayout;
    status_row->setContentsMargins(L::ROWS_SIDE, L::STATUS_TOP, L::ROWS_SIDE, L::STATUS_BOTTOM);
    status_row->setSpacing(L::DOT_GAP);
    auto* dot_holder = new QVBoxLayout;
    dot_holder->setContentsMargins(0, L::DOT_TOP, 0, 0);
    dot = new Dot(QColor(model::dot_colour(shown().state)), version_card);
    dot->setObjectName("dot");
    dot_holder->addWidget(dot);
    status_row->addLayout(dot_holder);
    status_row->setAlignment(dot_holder, Qt::AlignVCenter);
    // The status line sits in a frameless area of exactly its size, which scrolls it only when
    // the window must cap its height to stay inside the screen.
    status_box = new QScrollArea(version_card);
    status_box->setObjectName("status_box");
    status_box->setFrameShape(QFrame::NoFrame);
    status_box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    status_box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    status_box->setFocusPolicy(Qt::NoFocus);
    QPalette box_palette = status_box->palette();
    box_palette.setColor(QPalette::Window, qt_colour(ColourRole::card));
    box_palette.setColor(QPalette::Base, qt_colour(ColourRole::card));
    status_box->setPalette(box_palette);
    status = static_cast<QLabel*>(make(Control::status, nullptr));
    status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    status->setWordWrap(true);
    status_box->setWidget(status);
    status_row->addWidget(status_box, 0, Qt::AlignLeft | Qt::AlignVCenter);
    status_row->addStretch(1);
    card_layout->addLayout(status_row);
    keep(L::Strip::version, strip("version_row", version_card, L::CARD_TOP, root));

    // 3. Button row: the file button at the left; Close and the primary button at the right.
    auto* buttons = new QWidget(root);
    buttons->setObjectName("button_row");
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(L::MARGIN, L::BUTTONS_TOP, L::MARGIN, 0);
    row->setSpacing(L::BUTTON_GAP);
    btn_file = static_cast<QPushButton*>(make(Control::file, buttons));
    btn2 = static_cast<QPushButton*>(make(Control::close, buttons));
    btn = static_cast<QPushButton*>(make(Control::primary, buttons));
    row->addWidget(btn_file);
    row->addStretch(1);
    row->addWidget(btn2);
    row->addWidget(btn);
    keep(L::Strip::buttons, buttons);

    QObject::connect(btn_file, &QPushButton::clicked, context_.data(),
                     guarded_slot([this] { on_pick_file(); }));
    QObject::connect(btn, &QPushButton::clicked, context_.data(),
                     guarded_slot([this] { on_primary(); }));
    QObject::connect(btn2, &QPushButton::clicked, context_.data(), [this] { root->close(); });

    // 4. Details toggle.
    toggle = static_cast<ClickLabel*>(make(Control::toggle, root));
    QWidget* toggle_row = strip("toggle_row", toggle, L::TOGGLE_TOP, root);
    // As wide as its text only: a press on the empty row right of it opens nothing.
    toggle_row->layout()->setAlignment(toggle, Qt::AlignLeft);
    keep(L::Strip::toggle, toggle_row);

    // 5. Bottom spacer.
    auto* spacer = new QWidget(root);
    spacer->setObjectName("spacer");
    spacer->setFixedHeight(L::SPACER);
    keep(L::Strip::spacer, spacer);

    // 6. Steps panel, placed when the model shows it.
    steps = card("steps", root);
    auto* steps_layout = new QVBoxLayout(steps);
    // Inside the 1-pixel border.
    steps_layout->setContentsMargins(L::STEPS_SIDE + L::BORDER, L::STEPS_INSIDE + L::BORDER,
                                     L::STEPS_SIDE + L::BORDER, L::STEPS_INSIDE + L::BORDER);
    steps_layout->setSpacing(0);
    steps_layout->addWidget(make(Control::steps_heading, steps));
    for (int i = 0; i < 6; ++i) {
        steps_layout->addSpacing(i == 0 ? L::FIRST_STEP_GAP : L::STEP_GAP);
        steps_layout->addWidget(
            make(static_cast<Control>(static_cast<int>(Control::step_1) + i), steps));
    }
    steps_layout->addSpacing(L::WATCH_GAP);
    auto* watch_row = new QHBoxLayout;
    watch_row->setSpacing(L::DOT_GAP);
    auto* wdot_holder = new QVBoxLayout;
    wdot_holder->setContentsMargins(0, L::WATCH_DOT_TOP, 0, 0);
    wdot = new Dot(QColor(model::watch_colour(false)), steps);
    wdot->setObjectName("wdot");
    wdot_holder->addWidget(wdot);
    watch_row->addLayout(wdot_holder);
    wtext = static_cast<QLabel*>(make(Control::watch_text, steps));
    watch_row->addWidget(wtext, 1);
    steps_layout->addLayout(watch_row);
    keep(L::Strip::steps, strip("steps_slot", steps, L::STEPS_TOP, root));

    // 7. Progress bar, placed when the model shows it.
    bar = static_cast<QProgressBar*>(make(Control::bar, root));
    keep(L::Strip::bar, strip("bar_slot", bar, L::BAR_TOP, root));

    // 8. Details log, placed when the model opens it: the log box, then Copy and Save... under it.
    logwrap = new QWidget(root);
    logwrap->setObjectName("logwrap");
    auto* log_layout = new QVBoxLayout(logwrap);
    log_layout->setContentsMargins(L::MARGIN, L::LOG_TOP, L::MARGIN, 0);
    log_layout->setSpacing(L::LOG_BUTTONS_GAP);
    QFrame* box = card("log_box", logwrap);
    auto* box_layout = new QVBoxLayout(box);
    box_layout->setContentsMargins(L::BORDER, L::BORDER, L::BORDER, L::BORDER);
    text = static_cast<QPlainTextEdit*>(make(Control::log, box));
    text->setFrameShape(QFrame::NoFrame);
    text->setReadOnly(true);
    text->setTabChangesFocus(true);  // Tab leaves the log for the next control
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette text_palette = text->palette();
    text_palette.setColor(QPalette::Base, qt_colour(ColourRole::card));
    text_palette.setColor(QPalette::Text, qt_colour(ColourRole::ink));
    text_palette.setColor(QPalette::Window, qt_colour(ColourRole::card));  // around the text
    text->setPalette(text_palette);
    text->document()->setDocumentMargin(0);
    text->setAutoFillBackground(true);
    // 64 characters wide, plus the inner margins and the scroll bar; 12 lines high, set with the
    // window's height below.
    const QFontMetrics metrics(text->font());
    const int scroll_w = text->verticalScrollBar()->sizeHint().width();
    text->setFixedWidth(L::LOG_COLUMNS * metrics.horizontalAdvance('0') + 2 * L::LOG_PAD_SIDE +
                        scroll_w + 4);
    box_layout->addWidget(text);
    log_layout->addWidget(box);
    auto* log_buttons = new QHBoxLayout;
    log_buttons->setSpacing(L::BUTTON_GAP);
    QWidget* copy = make(Control::copy, logwrap);
    QWidget* save = make(Control::save, logwrap);
    log_buttons->addWidget(copy);
    log_buttons->addWidget(save);
    log_buttons->addStretch(1);
    log_layout->addLayout(log_buttons);
    QObject::connect(static_cast<QPushButton*>(copy), &QPushButton::clicked, context_.data(),
                     guarded_slot([this] { on_copy(); }));
    QObject::connect(static_cast<QPushButton*>(save), &QPushButton::clicked, context_.data(),
                     guarded_slot([this] { on_save(); }));
    keep(L::Strip::log, logwrap);
    for (QWidget* piece : strips_) piece->hide();
    _draw_pieces();

    // The keyboard's walk: the description's Tab order; every other widget is passed over.
    std::vector<std::pair<int, QWidget*>> stops;
    for (std::size_t i = 0; i < widgets_.size(); ++i) {
        const int order = model::controls()[i].tab_order;
        if (order > 0)
            stops.emplace_back(order, widgets_[i]);
        else
            widgets_[i]->setFocusPolicy(Qt::NoFocus);
    }
    std::sort(stops.begin(), stops.end());
    for (std::size_t i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1].second, stops[i].second);

    // Above every other piece, made last.
    focus_mark = new FocusMark(root);
    QObject::connect(
        qApp, &QApplication::focusChanged, context_.data(),
        [this](QWidget*, QWidget* now) { model::guarded([&] { _focus_moved(now); }); });

    _apply();
    _fit_screen();
    _watch_screen_fit();
}

// The widgets in line with the description: each operation only where something differs.
bool Updater::_apply() {
    std::vector<ControlState> now;
    const std::vector<model::ControlChange> changed = changes(now);
    bool resized = false;  // a new text: the window may take another size
    for (const model::ControlChange& c : changed) {
        QWidget* w = widgets_[c.index];
        const ControlState& is = now[c.index];
        if (c.text) {
            if (auto* label = qobject_cast<QLabel*>(w)) label->setText(qs(is.text));
            if (auto* button = qobject_cast<QPushButton*>(w)) button->setText(qs(is.text));
            resized = true;
        }
        if (c.enabled) w->setEnabled(is.enabled);
        if (c.colours && qobject_cast<QLabel*>(w)) w->setStyleSheet(colours(is.fg, is.bg));
        // Qt tells a screen reader of a new name; for the status line that is its news.
        if (c.name) w->setAccessibleName(qs(is.accessible_name));
        if (c.text && model::controls()[c.index].id == Control::status && !first_apply_) {
            QAccessibleEvent news(w, QAccessible::Alert);
            QAccessible::updateAccessibility(&news);
        }
    }
    first_apply_ = false;
    return resized;
}

// The status line wraps at 430 pixels and is otherwise as wide as its longest line, so the
// window follows its length; its height is computed here because a fixed-size window does not
// ask a wrapping label for its height. Its area shows it whole, or, when that is taller than
// `cap`, `cap` pixels of it with a scroll bar beside: the text then wraps narrower by the bar's
// width, so that the window does not widen.
void Updater::_fit_status(int cap) {
    const QFontMetrics metrics(status->font());
    const QString content = status->text();
    int natural = 0;
    for (const QString& part : content.split('\n'))
        natural = std::max(natural, metrics.horizontalAdvance(part));
    const auto size_at = [&](int wrap) {
        const int width = std::min(natural + 1, wrap);
        const QRect needed = metrics.boundingRect(QRect(0, 0, width, 100000),
                                                  Qt::TextWordWrap | Qt::AlignLeft, content);
        return QSize(width, std::max(needed.height(), metrics.height()));
    };
    QSize size = size_at(L::STATUS_WRAP);
    if (size.height() <= cap) {
        status->setFixedSize(size);
        status_box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        status_box->setFixedSize(size);
        return;
    }
    const int scroll_w = status_box->verticalScrollBar()->sizeHint().width();
    size = size_at(L::STATUS_WRAP - scroll_w);
    status->setFixedSize(size);
    status_box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    status_box->setFixedSize(size.width() + scroll_w, cap);
}

void Updater::draw() {
    // What Qt does with the focus while a draw disables or hides its widget is not the person's
    // doing: the model says where it goes once the draw is done.
    const QScopedValueRollback<bool> drawing(drawing_, true);
    const model::Shown& now = shown();
    const bool resized = _apply();
    if (now.bar_value != drawn_.bar_value) bar->setValue(drawn_.bar_value = now.bar_value);
    if (now.watch_found != drawn_.watch_found)
        wdot->set_fill(QColor(model::watch_colour(drawn_.watch_found = now.watch_found)));
    _draw_log();

    const bool state_changed = now.state != drawn_.state;
    if (now.status != drawn_.status) {
        status_box->verticalScrollBar()->setValue(0);  // a new text is read from its first line
        drawn_.status = now.status;
    }
    if (now.state != drawn_.state)
        dot->set_fill(QColor(model::dot_colour(drawn_.state = now.state)));
    const bool restacked = _draw_pieces();
    if (resized || state_changed || restacked) _fit_screen();
    if (const auto to = focus_change()) widget(*to)->setFocus(Qt::OtherFocusReason);
    _mark_focus();
    _arm_watch_timer();
}

// The control that has the focus now, as the description numbers it; nothing for a widget that
// Tab never reaches.
std::optional<Control> Updater::control_of(QWidget* w) const {
    for (std::size_t i = 0; w && i < widgets_.size(); ++i)
        if (widgets_[i] == w && model::controls()[i].tab_order > 0) return model::controls()[i].id;
    return std::nullopt;
}

// The person moved the focus (Tab, a click), or Qt did while a draw took its widget away.
void Updater::_focus_moved(QWidget* now) {
    if (const auto id = control_of(now); id && !drawing_) focus_seen(*id);
    _mark_focus();
}

// The mark stands at the widget that has the window's focus, which it keeps while another window
// is active.
void Updater::_mark_focus() {
    const auto id = control_of(root->focusWidget());
    if (!id) {
        focus_mark->mark(nullptr, {});
        return;
    }
    const model::Kind kind = model::info_of(*id).kind;
    QWidget* frame = kind == Kind::log ? text->parentWidget() : widget(*id);  // the log's box
    focus_mark->mark(frame, model::layout::focus_ring(kind));
}

// The watch light's next poll, when the model asked for one since the timer was last armed.
void Updater::_arm_watch_timer() {
    const model::TimerRequest request = next_watch_timer();
    if (request.kind == model::TimerRequest::stop) watch_timer->stop();
    if (request.kind == model::TimerRequest::start) watch_timer->start(request.delay_ms);
}

// The stack holds the pieces the layout rule lists, in its order; a piece taken out is kept
// whole (the bar its value, the watch light its look) and hidden.
bool Updater::_draw_pieces() {
    const std::vector<L::Strip> pieces = L::stack(shown());
    if (pieces == stacked_) return false;
    for (QWidget* piece : strips_) stack->removeWidget(piece);
    for (L::Strip piece : stacked_)
        if (std::find(pieces.begin(), pieces.end(), piece) == pieces.end())
            strips_[static_cast<std::size_t>(piece)]->hide();
    for (L::Strip piece : pieces) {
        QWidget* strip = strips_[static_cast<std::size_t>(piece)];
        stack->addWidget(strip);
        strip->show();
    }
    stacked_ = pieces;
    return true;
}

// The lines logged since the last draw go in as one block, which keeps a burst of log messages
// from holding up the UI thread; the view then shows its end, from the left.
void Updater::_draw_log() {
    const std::vector<std::string>& lines = shown().lines;
    if (lines.size() == lines_drawn_) return;
    QString block;
    for (std::size_t i = lines_drawn_; i < lines.size(); ++i) {
        if (i > lines_drawn_) block += '\n';  // each line a paragraph of its own
        block += qs(lines[i]);
    }
    lines_drawn_ = lines.size();
    // The view is read-only for the person only; the program appends through its own calls.
    text->appendPlainText(block);
    // The view's cursor moves along with text added at it, to the end of the last line; Qt
    // scrolls to the cursor when the view is first shown (a failure opens the log), which would
    // show the end of a long line and blank space above it. At the last line's beginning it keeps
    // every line read from its start. A selection the person made stays.
    if (!text->textCursor().hasSelection()) {
        QTextCursor last(text->document()->lastBlock());
        text->setTextCursor(last);
    }
    text->verticalScrollBar()->setValue(text->verticalScrollBar()->maximum());
    text->horizontalScrollBar()->setValue(0);
}

std::string Updater::put_on_clipboard(const std::string& content) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(qs(content));
    // Qt does not report a failed write; read back what the clipboard holds now.
    if (clipboard->text() != qs(content)) return "The system did not take the text.";
    return "";
}

}  // namespace zemro::ui
