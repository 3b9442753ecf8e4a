// The updater's single window in Qt: the version card and status line, the buttons, the hidden
// steps panel and progress bar, and the Details log. It only draws the window model: every click
// and each tick of its two timers goes to the model, and the widgets are then brought in line
// with what the window's description says. It holds no job state and takes no decision of its
// own.
#pragma once

#include "front_end.h"
#include "window_layout.h"

#include <QPointer>

#include <array>
#include <climits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QFrame;
class QGridLayout;
class QLabel;
class QObject;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;
class QWidget;

namespace zemro::ui {

class ClickLabel;
class Dot;
class FocusMark;

using model::POLL_MS;
using model::PUMP_MS;
using model::UpdaterSetup;

class Updater final : public model::FrontEnd {
public:
    // Builds the window inside `root`, starts the pump and opens the model: the two opening log
    // lines, then the demo state that `args.demo` names or the check job. Each widget carries its
    // field's name as its object name, for findChild. Dialogs left out of `setup` are Qt's own.
    Updater(QWidget* root, model::WindowArgs args, UpdaterSetup setup = {});
    ~Updater() override;

    void draw() override;

    // --- for tests and the demo pictures ---
    const std::vector<std::string>& logged() const { return shown().lines; }
    bool is_busy() const { return shown().job_running; }
    bool is_expanded() const { return shown().expanded; }
    bool is_watching() const { return shown().watching; }
    const std::string& device_version() const { return model_.device_version(); }
    bool has_image() const { return model_.session().has_image(); }

private:
    void _build();
    QWidget* _make(const model::ControlInfo& info, QWidget* parent);
    QWidget* widget(model::Control id) const;
    std::string put_on_clipboard(const std::string& content) override;
    // Applies what differs between the description and the widgets; true when a text changed.
    bool _apply();
    void _arm_watch_timer();
    bool _draw_pieces();  // true when the stack changed
    void _draw_log();
    void _fit_status(int cap = INT_MAX);
    // Keeps the window inside the screen's available area: see fit_screen.cpp.
    void _fit_screen();
    void _fit_height();
    void _move_inside();
    void _watch_screen_fit();
    int _log_height(int count) const;  // the log view's height for this many lines
    std::optional<model::Control> control_of(QWidget* w) const;
    void _focus_moved(QWidget* now);
    void _mark_focus();

    QWidget* root;

    // What the widgets show now, as last drawn; a draw touches only what differs.
    model::Shown drawn_;
    std::size_t lines_drawn_ = 0;
    bool first_apply_ = true;  // the first draw announces nothing
    bool drawing_ = false;     // a draw runs: focus moves are Qt's, not the person's

    // --- widgets, in the order of the description, and by name ---
    std::vector<QWidget*> widgets_;

    // --- widgets ---
    QLabel* v_device = nullptr;
    QLabel* v_server = nullptr;
    Dot* dot = nullptr;
    QLabel* status = nullptr;
    QScrollArea* status_box = nullptr;  // holds the status line; scrolls it when capped
    QFrame* steps = nullptr;
    Dot* wdot = nullptr;
    QLabel* wtext = nullptr;
    QProgressBar* bar = nullptr;
    QPushButton* btn = nullptr;
    QPushButton* btn2 = nullptr;
    QPushButton* btn_file = nullptr;
    ClickLabel* toggle = nullptr;
    QWidget* logwrap = nullptr;
    QPlainTextEdit* text = nullptr;
    FocusMark* focus_mark = nullptr;  // the frame around the control with the keyboard's focus

    // The vertical stack of the window, and the strip that carries each of its pieces with the
    // piece's margins, by the layout rule's `Strip`.
    QVBoxLayout* stack = nullptr;
    std::array<QWidget*, model::layout::STRIPS> strips_{};
    std::vector<model::layout::Strip> stacked_;  // the pieces in the stack now
    QTimer* pump_timer = nullptr;
    QTimer* watch_timer = nullptr;

    // Owns the timers and every signal connection, so none outlives the Updater. A child of
    // `root`, so that the timers are found by name there; `root` deletes it when it goes first.
    QPointer<QObject> context_;
};

}  // namespace zemro::ui
