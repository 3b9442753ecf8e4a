// The window itself: building it, the status line, the hidden pieces and the Details log.
#include "updater.h"

#include "click_label.h"
#include "dot.h"
#include "error_report.h"
#include "flow_texts.h"
#include "log_view.h"
#include "palette.h"
#include "platform_text.h"
#include "program_dirs.h"
#include "qt_dialogs.h"
#include "text_helpers.h"
#include "upgrade_steps.h"

#include <QClipboard>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <filesystem>

namespace zemro::ui {

namespace {

// The window's title, its heading and the log's first line.
constexpr const char* TITLE = "ZEMRO Firmware Update";
constexpr int STATUS_WRAP = 430;

QString qs(const std::string& s) { return QString::fromStdString(s); }

QString colours(const char* fg, const char* bg) {
    return QString("color: %1; background-color: %2;").arg(fg, bg);
}

QLabel* label(const QString& text, const QFont& font, const char* fg, const char* bg,
              QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    l->setStyleSheet(colours(fg, bg));
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return l;
}

// A CARD panel with a 1-pixel LINE border; the selector keeps the border off its children.
QFrame* card(const char* name, QWidget* parent) {
    auto* f = new QFrame(parent);
    f->setObjectName(name);
    f->setStyleSheet(
        QString("QFrame#%1 { background-color: %2; border: 1px solid %3; }").arg(name, CARD, LINE));
    return f;
}

// A BG strip that holds one piece of the stack with the piece's margins around it.
QWidget* strip(const char* name, QWidget* piece, int side, int top, QWidget* parent) {
    auto* s = new QWidget(parent);
    s->setObjectName(name);
    auto* layout = new QVBoxLayout(s);
    layout->setContentsMargins(side, top, side, 0);
    layout->setSpacing(0);
    if (piece) layout->addWidget(piece);
    return s;
}

// The dialogs of the setup, or Qt's own for the window in `root`.
UpdaterSetup with_dialogs(UpdaterSetup setup, QWidget* root) {
    if (!setup.dialogs) setup.dialogs = std::make_shared<QtDialogs>(root);
    return setup;
}

// Handlers and timers run inside the event loop: a failure there is reported on standard error
// and the loop goes on.
std::function<void()> guarded(std::function<void()> action) {
    return [action = std::move(action)] {
        try {
            action();
        } catch (...) {
            std::fprintf(stderr, "%s\n", error_report(std::current_exception()).c_str());
        }
    };
}

}  // namespace

Updater::Updater(QWidget* root_, model::WindowArgs args, UpdaterSetup setup)
    : root(root_),
      model_(std::move(args), with_dialogs(std::move(setup), root_)),
      context_(new QObject(root_)) {
    root->setWindowTitle(TITLE);
    QPalette palette = root->palette();
    palette.setColor(QPalette::Window, QColor(BG));
    root->setPalette(palette);
    root->setAutoFillBackground(true);

    // The first icon file that Qt can read wins; a missing or unreadable one is passed over.
    const ProgramDirs& dirs = model_.dirs();
    for (const auto& dir : {dirs.bundle, dirs.beside, dirs.root}) {
        const QString path = QString::fromStdString(utf8_from_path(dir / "icon.ico"));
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
    QObject::connect(pump_timer, &QTimer::timeout, context_.data(), guarded([this] { _pump(); }));

    watch_timer = new QTimer(context_.data());
    watch_timer->setObjectName("watch_timer");
    watch_timer->setSingleShot(true);
    QObject::connect(watch_timer, &QTimer::timeout, context_.data(), guarded([this] { _watch(); }));

    // The opening lines, then the demo state or the check job; the first drain shows it all
    // before the window is first shown, and the timer drains every 80 ms from here on.
    model_.open();
    _pump();
    pump_timer->start();
}

Updater::~Updater() {
    delete context_.data();  // stops the timers and cuts every connection to this object
}

void Updater::_build() {
    stack = new QVBoxLayout(root);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    // The window fits its content: the person cannot resize it, yet it follows what is shown.
    stack->setSizeConstraint(QLayout::SetFixedSize);

    // 1. Title row.
    auto* heading = label(TITLE, ui_font_strong(15), INK, BG, root);
    stack->addWidget(strip("title_row", heading, 18, 16, root));

    // 2. Version card: the version rows, then the status row.
    QFrame* version_card = card("version_card", root);
    auto* card_layout = new QVBoxLayout(version_card);
    card_layout->setContentsMargins(1, 1, 1, 1);  // inside the border
    card_layout->setSpacing(0);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(14, 12, 14, 4);
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(0);
    grid->setColumnStretch(1, 1);
    card_layout->addLayout(grid);
    v_device = _row(grid, "On your unit", 0);
    v_device->setObjectName("v_device");
    v_device->setText(qs(shown().device));
    v_server = _row(grid, "Latest release", 1);
    v_server->setText(qs(shown().server));
    v_server->setObjectName("v_server");

    auto* status_row = new QHBoxLayout;
    status_row->setContentsMargins(14, 6, 14, 12);
    status_row->setSpacing(8);
    auto* dot_holder = new QVBoxLayout;
    dot_holder->setContentsMargins(0, 3, 0, 0);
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
    QPalette box_palette = status_box->palette();
    box_palette.setColor(QPalette::Window, QColor(CARD));
    box_palette.setColor(QPalette::Base, QColor(CARD));
    status_box->setPalette(box_palette);
    status = label(qs(shown().status), ui_font(10), INK, CARD, nullptr);
    status->setObjectName("status");
    status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    status->setWordWrap(true);
    status_box->setWidget(status);
    status_row->addWidget(status_box, 0, Qt::AlignLeft | Qt::AlignVCenter);
    status_row->addStretch(1);
    card_layout->addLayout(status_row);
    stack->addWidget(strip("version_row", version_card, 18, 12, root));

    // 3. Button row: the file button at the left; Close and the primary button at the right.
    auto* buttons = new QWidget(root);
    buttons->setObjectName("button_row");
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(18, 14, 18, 0);
    row->setSpacing(8);
    btn_file = new QPushButton(update::INSTALL_A_FILE, buttons);
    btn2 = new QPushButton("Close", buttons);
    btn = new QPushButton(qs(shown().primary_label), buttons);
    btn_file->setObjectName("btn_file");
    btn2->setObjectName("btn2");
    btn->setObjectName("btn");
    for (auto* b : {btn_file, btn2, btn}) b->setAutoDefault(false);
    row->addWidget(btn_file);
    row->addStretch(1);
    row->addWidget(btn2);
    row->addWidget(btn);
    stack->addWidget(buttons);

    QObject::connect(btn_file, &QPushButton::clicked, context_.data(),
                     guarded([this] { on_pick_file(); }));
    QObject::connect(btn, &QPushButton::clicked, context_.data(),
                     guarded([this] { on_primary(); }));
    QObject::connect(btn2, &QPushButton::clicked, context_.data(), [this] { root->close(); });

    // 4. Details toggle.
    toggle = new ClickLabel(model::toggle_text(false), root);
    toggle->setObjectName("toggle");
    toggle->setFont(ui_font(9));
    toggle->setStyleSheet(colours(MUTED, BG));
    toggle->setCursor(Qt::PointingHandCursor);
    toggle->on_press = [this] { on_toggle(); };
    toggle_row = strip("toggle_row", toggle, 18, 14, root);
    // As wide as its text only: a press on the empty row right of it opens nothing.
    toggle_row->layout()->setAlignment(toggle, Qt::AlignLeft);
    stack->addWidget(toggle_row);

    // 5. Bottom spacer.
    auto* spacer = new QWidget(root);
    spacer->setObjectName("spacer");
    spacer->setFixedHeight(16);
    stack->addWidget(spacer);

    // 6. Steps panel, placed by show_steps.
    steps = card("steps", root);
    auto* steps_layout = new QVBoxLayout(steps);
    steps_layout->setContentsMargins(15, 13, 15, 13);  // 14 and 12 inside the 1-pixel border
    steps_layout->setSpacing(0);
    steps_layout->addWidget(
        label("Put the ZEMRO into upgrade mode", ui_font_strong(10), INK, CARD, steps));
    int number = 0;
    for (const auto& step : update::UPGRADE_STEPS) {
        steps_layout->addSpacing(number == 0 ? 4 : 1);
        const std::string numbered = printf_text("%d.  %s", ++number, step.c_str());
        steps_layout->addWidget(
            label(QString::fromStdString(numbered), ui_font(9), INK, CARD, steps));
    }
    steps_layout->addSpacing(10);
    auto* watch_row = new QHBoxLayout;
    watch_row->setSpacing(8);
    auto* wdot_holder = new QVBoxLayout;
    wdot_holder->setContentsMargins(0, 2, 0, 0);
    wdot = new Dot(QColor(model::watch_colour(false)), steps);
    wdot->setObjectName("wdot");
    wdot_holder->addWidget(wdot);
    watch_row->addLayout(wdot_holder);
    wtext = label("", ui_font(9), MUTED, CARD, steps);
    wtext->setObjectName("wtext");
    watch_row->addWidget(wtext, 1);
    wtext->setText(model::watch_text(false));
    wtext->setStyleSheet(colours(model::watch_text_colour(false), CARD));
    steps_layout->addLayout(watch_row);
    steps_slot = strip("steps_slot", steps, 18, 10, root);
    steps_slot->hide();

    // 7. Progress bar, placed by show_bar.
    bar = new QProgressBar(root);
    bar->setObjectName("bar");
    bar->setOrientation(Qt::Horizontal);
    bar->setRange(0, 1000);
    bar->setValue(0);
    bar->setTextVisible(false);
    bar_slot = strip("bar_slot", bar, 18, 12, root);
    bar_slot->hide();

    // 8. Details log, placed by on_toggle: the log box, then Copy and Save... under it.
    logwrap = new QWidget(root);
    logwrap->setObjectName("logwrap");
    auto* log_layout = new QVBoxLayout(logwrap);
    log_layout->setContentsMargins(18, 6, 18, 0);
    log_layout->setSpacing(6);
    QFrame* box = card("log_box", logwrap);
    auto* box_layout = new QVBoxLayout(box);
    box_layout->setContentsMargins(1, 1, 1, 1);
    text = new LogView(box);
    text->setObjectName("text");
    text->setFrameShape(QFrame::NoFrame);
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text->setFont(mono_font(9));
    QPalette text_palette = text->palette();
    text_palette.setColor(QPalette::Base, QColor(CARD));
    text_palette.setColor(QPalette::Text, QColor(INK));
    text_palette.setColor(QPalette::Window, QColor(CARD));  // the margins around the text
    text->setPalette(text_palette);
    text->document()->setDocumentMargin(0);
    text->setAutoFillBackground(true);
    // 64 characters wide, plus the inner margins and the scroll bar; 12 lines high, set with the
    // window's height below.
    const QFontMetrics metrics(text->font());
    const int scroll_w = text->verticalScrollBar()->sizeHint().width();
    text->setFixedWidth(64 * metrics.horizontalAdvance('0') + 16 + scroll_w + 4);
    box_layout->addWidget(text);
    log_layout->addWidget(box);
    auto* log_buttons = new QHBoxLayout;
    log_buttons->setSpacing(8);
    auto* copy = new QPushButton("Copy", logwrap);
    auto* save = new QPushButton("Save...", logwrap);
    for (auto* b : {copy, save}) b->setAutoDefault(false);
    log_buttons->addWidget(copy);
    log_buttons->addWidget(save);
    log_buttons->addStretch(1);
    log_layout->addLayout(log_buttons);
    QObject::connect(copy, &QPushButton::clicked, context_.data(), guarded([this] { on_copy(); }));
    QObject::connect(save, &QPushButton::clicked, context_.data(), guarded([this] { on_save(); }));
    logwrap->hide();

    _fit_screen();
    _watch_screen_fit();
}

QLabel* Updater::_row(QGridLayout* grid, const std::string& name, int row) {
    QWidget* parent = grid->parentWidget();
    auto* key = label(qs(name), ui_font(9), MUTED, CARD, parent);
    key->setContentsMargins(0, 2, 0, 2);
    auto* value = label(QString(), ui_font_strong(11), INK, CARD, parent);
    grid->addWidget(key, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(value, row, 1, Qt::AlignLeft | Qt::AlignVCenter);
    return value;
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
    QSize size = size_at(STATUS_WRAP);
    if (size.height() <= cap) {
        status->setFixedSize(size);
        status_box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        status_box->setFixedSize(size);
        return;
    }
    const int scroll_w = status_box->verticalScrollBar()->sizeHint().width();
    size = size_at(STATUS_WRAP - scroll_w);
    status->setFixedSize(size);
    status_box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    status_box->setFixedSize(size.width() + scroll_w, cap);
}

void Updater::draw() {
    const model::Shown& now = shown();
    if (now.device != drawn_.device) v_device->setText(qs(drawn_.device = now.device));
    if (now.server != drawn_.server) v_server->setText(qs(drawn_.server = now.server));
    if (now.primary_label != drawn_.primary_label)
        btn->setText(qs(drawn_.primary_label = now.primary_label));
    if (now.busy != drawn_.busy) {
        drawn_.busy = now.busy;
        btn->setEnabled(!now.busy);
        btn_file->setEnabled(!now.busy);
    }
    if (now.bar_value != drawn_.bar_value) bar->setValue(drawn_.bar_value = now.bar_value);
    _draw_watch_light();
    _draw_log();

    const bool refit = now.status != drawn_.status || now.state != drawn_.state ||
                       now.placed != drawn_.placed || now.expanded != drawn_.expanded;
    _draw_status();
    _draw_pieces();
    if (refit) _fit_screen();

    // The light polls every POLL_MS from its first poll, made when the model applied "watch".
    if (now.watching && !watch_timer->isActive()) watch_timer->start(POLL_MS);
}

void Updater::_draw_status() {
    const model::Shown& now = shown();
    if (now.status == drawn_.status && now.state == drawn_.state) return;
    if (now.status != drawn_.status) {
        status->setText(qs(now.status));
        status_box->verticalScrollBar()->setValue(0);  // a new text is read from its first line
    }
    dot->set_fill(QColor(model::dot_colour(now.state)));
    drawn_.status = now.status;
    drawn_.state = now.state;
}

// The hidden pieces stand just above the Details toggle in the order the model placed them; the
// Details log is the last piece of all, below the bottom spacer.
void Updater::_draw_pieces() {
    const model::Shown& now = shown();
    if (now.placed != drawn_.placed) {
        for (QWidget* slot : {steps_slot, bar_slot}) {
            stack->removeWidget(slot);
            slot->hide();  // kept whole: the bar its value, the watch light its look
        }
        for (model::Piece piece : now.placed) {
            QWidget* slot = piece == model::Piece::steps ? steps_slot : bar_slot;
            stack->insertWidget(stack->indexOf(toggle_row), slot);
            slot->show();
        }
        drawn_.placed = now.placed;
    }
    if (now.expanded != drawn_.expanded) {
        toggle->setText(model::toggle_text(now.expanded));
        if (now.expanded) {
            stack->addWidget(logwrap);
            logwrap->show();
        } else {
            stack->removeWidget(logwrap);
            logwrap->hide();
        }
        drawn_.expanded = now.expanded;
    }
}

void Updater::_draw_watch_light() {
    const bool found = shown().watch_found;
    if (found == drawn_.watch_found) return;
    wdot->set_fill(QColor(model::watch_colour(found)));
    wtext->setText(model::watch_text(found));
    wtext->setStyleSheet(colours(model::watch_text_colour(found), CARD));
    drawn_.watch_found = found;
}

// The lines logged since the last draw go in as one block, which keeps a burst of log messages
// from holding up the UI thread; the view then shows its end.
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
    text->verticalScrollBar()->setValue(text->verticalScrollBar()->maximum());
    text->horizontalScrollBar()->setValue(0);
}

void Updater::_pump() {
    model_._pump();
    draw();
}

void Updater::_watch() {
    if (model_._watch())
        watch_timer->start(POLL_MS);
    else
        watch_timer->stop();
    draw();
}

void Updater::start(model::Job job) {
    model_.start(std::move(job));
    draw();
}

void Updater::on_primary() {
    model_.on_primary();
    draw();
}

void Updater::on_pick_file() {
    model_.on_pick_file();
    draw();
}

void Updater::on_toggle() {
    model_.on_toggle();
    draw();
}

void Updater::on_copy() {
    QGuiApplication::clipboard()->setText(qs(model_.on_copy()));
    draw();
}

void Updater::on_save() {
    model_.on_save();
    draw();
}

}  // namespace zemro::ui
