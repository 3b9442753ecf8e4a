// The updater's single window: the version card and status line, the buttons, the hidden steps
// panel and progress bar, and the Details log. Jobs run on a worker thread and speak to the
// window only through UI messages, which the pump applies here on the UI thread.
#pragma once

#include "dialogs.h"
#include "flow_message.h"
#include "job_times.h"
#include "options_record.h"
#include "program_dirs.h"
#include "ui_message.h"

#include <nlohmann/json.hpp>

#include <climits>
#include <cstdint>
#include <functional>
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

using update::JOB_TIMES;
using update::JobTimes;
using update::Seconds;

inline constexpr int PUMP_MS = 80;  // the message pump's period
inline constexpr int POLL_MS = 700; // the watch light's period while it polls

class Updater {
public:
    // Builds the window inside `root`, starts the pump, logs the two opening lines and then shows
    // the demo state that `args.demo` names or starts the check job. `dialogs` replaces the
    // toolkit's dialogs (tests); with `first_job` false no job starts at all (tests).
    Updater(QWidget* root, update::Options args, std::shared_ptr<Dialogs> dialogs = nullptr,
            bool first_job = true);
    ~Updater();
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    // --- what the window shows (UI thread) ---
    void set_status(const std::string& text, const std::string& state = "idle");
    void show_steps(bool on);
    void show_bar(bool on);
    void on_toggle();
    void log(const std::string& line);
    void on_copy();
    void on_save();

    // --- jobs and the pump ---
    // Runs `job` on a detached worker thread unless one runs already (then nothing happens).
    void start(std::function<void()> job);
    // Any thread: queues one UI message for the pump.
    void post(std::string kind, Payload payload = {}) const;
    void on_primary();

    // The jobs (worker thread) and the actions that start them. Each job runs its part of the
    // update flow on the real unit, update server and clock, posting through `post`, and keeps
    // what the flow gives in `manifest`, `image` and `target`.
    void job_check();
    void job_update();
    void job_write();
    void on_pick_file();
    void _demo(const std::string& name);
    // `post` as the update flow's sink.
    update::Post _poster() const;

    // The worker thread's body: the job, its error report and "fail" when it throws, then "done".
    static void _run(const std::shared_ptr<MessageQueue>& queue, const std::function<void()>& job);
    void _pump();
    void _apply(const UiMessage& message);
    void _watch();
    void _show_watch_light(bool found);

    // --- state ---
    QWidget* root;
    update::Options args;
    std::shared_ptr<MessageQueue> q;
    ProgramDirs dirs;  // where the icon and the update address are looked for
    std::vector<std::string> lines;
    std::optional<std::vector<std::uint8_t>> image;
    std::string target;
    std::string device_v;
    nlohmann::json manifest = nlohmann::json::object();
    bool busy = false;
    bool expanded = false;
    bool watching = false;
    std::shared_ptr<Dialogs> dialogs;
    JobTimes times = JOB_TIMES;  // the write job's waits and progress pace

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

    void _build();
    QLabel* _row(QGridLayout* grid, const std::string& label, int row);

private:
    void _place_before_toggle(QWidget* piece, bool on);
    void _show_logged();
    // Lines logged but not yet in the view: within one drain of the pump they go in together,
    // which keeps a burst of log messages from holding up the UI thread.
    std::vector<std::string> unshown_;
    bool draining_ = false;
    void _fit_status(int cap = INT_MAX);
    // Keeps the window inside the screen's available area: see fit_screen.cpp.
    void _fit_screen();
    void _fit_height();
    void _move_inside();
    void _watch_screen_fit();
    int _log_height(int count) const;  // the log view's height for this many lines
    // Owns the timers and every signal connection, so none outlives the Updater.
    std::unique_ptr<QObject> context_;
};

}  // namespace zemro::ui
