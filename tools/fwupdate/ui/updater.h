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

#include <QPointer>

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

inline constexpr int PUMP_MS = 80;   // the message pump's period
inline constexpr int POLL_MS = 700;  // the watch light's period while it polls

// What a window is given besides its root and its options. The defaults are the real program's;
// tests hand in their own dialogs, folders, waits or queue.
struct UpdaterSetup {
    std::shared_ptr<Dialogs> dialogs;     // none: the toolkit's own dialogs
    bool first_job = true;                // false: no job starts at all
    ProgramDirs dirs = program_dirs();    // where the icon and the update address are looked for
    JobTimes times = JOB_TIMES;           // the write job's waits and progress pace
    std::shared_ptr<MessageQueue> queue;  // none: a queue of the window's own
};

class Updater {
public:
    // Builds the window inside `root`, starts the pump, logs the two opening lines and then shows
    // the demo state that `args.demo` names or starts the check job (unless `setup.first_job` is
    // false). Each widget carries its field's name as its object name, for findChild.
    Updater(QWidget* root, update::Options args, UpdaterSetup setup = {});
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
    // Applies every queued message, in order (UI thread; its timer runs it every PUMP_MS).
    void _pump();
    void on_primary();

    // The jobs (worker thread) and the actions that start them. Each job runs its part of the
    // update flow on the real unit, update server and clock, posting through `post`, and keeps
    // what the flow gives in `manifest`, `image` and `target`.
    void job_check();
    void job_update();
    void job_write();
    void on_pick_file();

    // --- what the window holds, read-only (UI thread) ---
    const std::vector<std::string>& logged() const { return lines; }  // every line of the log
    bool is_busy() const { return busy; }                             // a job runs
    bool is_expanded() const { return expanded; }                     // the Details log is open
    bool is_watching() const { return watching; }  // the write job asks the watch light to poll
    const std::string& device_version() const { return device_v; }    // "" when none is known
    const nlohmann::json& last_manifest() const { return manifest; }  // as the last check read it
    bool has_image() const { return image.has_value(); }  // an image is chosen for the write

private:
    void _demo(const std::string& name);
    // `post` as the update flow's sink.
    update::Post _poster() const;
    // The worker thread's body: the job, its error report and "fail" when it throws, then "done".
    static void _run(const std::shared_ptr<MessageQueue>& queue, const std::function<void()>& job);
    void _apply(const UiMessage& message);
    void _watch();
    void _show_watch_light(bool found);
    void _build();
    QLabel* _row(QGridLayout* grid, const std::string& label, int row);
    void _place_before_toggle(QWidget* piece, bool on);
    void _show_logged();
    void _fit_status(int cap = INT_MAX);
    // Keeps the window inside the screen's available area: see fit_screen.cpp.
    void _fit_screen();
    void _fit_height();
    void _move_inside();
    void _watch_screen_fit();
    int _log_height(int count) const;  // the log view's height for this many lines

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
    JobTimes times;  // the write job's waits and progress pace
    // Lines logged but not yet in the view: within one drain of the pump they go in together,
    // which keeps a burst of log messages from holding up the UI thread.
    std::vector<std::string> unshown_;
    bool draining_ = false;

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
