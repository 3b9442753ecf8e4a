// The updater's single window in Qt: the version card and status line, the buttons, the hidden
// steps panel and progress bar, and the Details log. It only draws the window model: every click
// and each tick of its two timers goes to the model, and the widgets are then brought in line
// with what the model shows. It holds no job state and takes no decision of its own.
#pragma once

#include "window_model.h"

#include <QPointer>

#include <climits>
#include <memory>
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

using model::POLL_MS;
using model::PUMP_MS;
using model::UpdaterSetup;

class Updater {
public:
    // Builds the window inside `root`, starts the pump and opens the model: the two opening log
    // lines, then the demo state that `args.demo` names or the check job. Each widget carries its
    // field's name as its object name, for findChild. Dialogs left out of `setup` are Qt's own.
    Updater(QWidget* root, model::WindowArgs args, UpdaterSetup setup = {});
    ~Updater();
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    // --- the person's actions and the timers (UI thread): the model decides, the window draws ---
    void on_primary();
    void on_pick_file();
    void on_toggle();
    void on_copy();
    void on_save();
    // Applies every queued message and draws the result (its timer runs it every PUMP_MS).
    void _pump();
    // One poll of the watch light (its timer runs it every POLL_MS while the light polls).
    void _watch();

    // --- for tests and the demo pictures ---
    const model::Shown& shown() const { return model_.shown(); }
    // Brings the widgets in line with the model after a test changed the model directly.
    void draw();
    // Runs `job` like a job of the window (nothing happens while one runs).
    void start(model::Job job);
    const std::vector<std::string>& logged() const { return shown().lines; }
    bool is_busy() const { return shown().busy; }
    bool is_expanded() const { return shown().expanded; }
    bool is_watching() const { return shown().watching; }
    const std::string& device_version() const { return model_.session().device_version(); }
    bool has_image() const { return model_.session().has_image(); }

private:
    void _build();
    QLabel* _row(QGridLayout* grid, const std::string& label, int row);
    void _draw_status();
    void _draw_pieces();
    void _draw_watch_light();
    void _draw_log();
    void _fit_status(int cap = INT_MAX);
    // Keeps the window inside the screen's available area: see fit_screen.cpp.
    void _fit_screen();
    void _fit_height();
    void _move_inside();
    void _watch_screen_fit();
    int _log_height(int count) const;  // the log view's height for this many lines

    QWidget* root;
    model::WindowModel model_;

    // What the widgets show now, as last drawn; a draw touches only what differs.
    model::Shown drawn_;
    std::size_t lines_drawn_ = 0;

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

    // The vertical stack of the window, and the strips that carry the steps panel and the bar
    // with their margins when they are placed in it.
    QVBoxLayout* stack = nullptr;
    QWidget* toggle_row = nullptr;
    QWidget* steps_slot = nullptr;
    QWidget* bar_slot = nullptr;
    QTimer* pump_timer = nullptr;
    QTimer* watch_timer = nullptr;

    // Owns the timers and every signal connection, so none outlives the Updater. A child of
    // `root`, so that the timers are found by name there; `root` deletes it when it goes first.
    QPointer<QObject> context_;
};

}  // namespace zemro::ui
