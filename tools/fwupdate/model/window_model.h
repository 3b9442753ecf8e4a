// The updater's window as data, without a toolkit: everything the window shows, the one place
// where a UI message changes it, and what each of the person's actions does. A front end (Qt on
// Linux, Win32 on Windows) draws `shown()` after every call and hands the model the person's
// clicks and its two timers; it takes no decision of its own.
//
// Everything here runs on the UI thread. Jobs run through the update session on the worker
// thread and reach the model only through the message queue, which `_pump` drains.
#pragma once

#include "dialogs.h"
#include "flow_message.h"
#include "job_runner.h"
#include "program_dirs.h"
#include "update_session.h"
#include "window_args.h"
#include "window_description.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zemro::model {

using update::PrimaryAction;
using update::State;

inline constexpr int PUMP_MS = 80;   // the message pump's period
inline constexpr int POLL_MS = 700;  // the watch light's period while it polls

// The two pieces that stay hidden until a job asks for them.
enum class Piece { steps, bar };

// When the front end should next run `_watch`: `serial` counts the polls the model asked for, so
// a front end arms its timer once per request; `due` false means no poll is scheduled.
struct PollSchedule {
    int serial = 0;
    bool due = false;
    int delay_ms = 0;

    bool operator==(const PollSchedule&) const = default;
};

// What the window stands for, as data. `describe` (window_description.h) turns it into the texts,
// colours and states of the controls. Texts are UTF-8.
struct Shown {
    std::string device;  // the value of "On your unit": "—", a version or "not connected"
    std::string server;  // the value of "Latest release"
    std::string status;  // the status line
    State state = State::idle;
    std::string primary_label;
    PrimaryAction primary_action = PrimaryAction::check;
    // A job was started and its "done" has not been applied yet: no second job starts, and the
    // two buttons that would start one are disabled.
    bool job_running = false;
    // The hidden pieces that are placed, top to bottom; both stand above the Details toggle.
    std::vector<Piece> placed;
    int bar_value = 0;               // 0 to 1000; kept while the bar is hidden
    bool watch_found = false;        // the watch light's last look: the unit found, or waiting
    bool watching = false;           // the watch light polls
    PollSchedule watch_poll;         // when the front end runs the light's next poll
    bool expanded = false;           // the Details log is open, below everything else
    std::vector<std::string> lines;  // the Details log, every line ever logged
    // Where the person put the keyboard's focus, the primary button at start; `focused`
    // (window_description.h) says which control holds it now.
    Control focus = Control::primary;
};

// What a window is given besides its arguments. The defaults are the real program's: the unit on
// the USB bus, HTTPS, the wall clock, the program's folders and jobs on a worker thread. Tests
// hand in their own.
struct UpdaterSetup {
    std::shared_ptr<update::RunningUnit> unit;       // none: the unit on the USB bus
    std::shared_ptr<update::Bootloader> bootloader;  // none: the bootloader on the USB bus
    update::FetchFn fetch;                           // none: HTTPS
    std::shared_ptr<Clock> clock;                    // none: a wall clock of the window's own
    ProgramDirs dirs = program_dirs();  // where the icon and the update address are looked for
    update::AddressFn update_address;   // none: the address that the folders in `dirs` give
    update::JobTimes times = update::JOB_TIMES;  // the write job's waits and progress pace
    std::shared_ptr<Dialogs> dialogs;            // none: the front end's own
    std::shared_ptr<MessageQueue> queue;         // none: a queue of the window's own
    JobStarter start_job;                        // none: a worker thread of the window's own
    bool first_job = true;                       // false: no job starts at all
};

class WindowModel {
public:
    // The window's state at start ("—" for both versions, "Checking...", "Check again"), on the
    // world of `setup`. `setup.dialogs` must be set.
    WindowModel(WindowArgs args, UpdaterSetup setup);

    // The constructor's last steps: the two opening log lines, then the demo state that
    // `args.demo` names, or the check job (unless `setup.first_job` is false).
    void open();

    const Shown& shown() const { return shown_; }
    UpdateSession& session() { return *session_; }
    const UpdateSession& session() const { return *session_; }
    const ProgramDirs& dirs() const { return dirs_; }
    const std::shared_ptr<Dialogs>& dialogs() const { return dialogs_; }

    // --- what the window shows ---
    void set_status(const std::string& text, State state = State::idle);
    void show_steps(bool on);
    void show_bar(bool on);
    void on_toggle();
    void log(const std::string& line);
    // Applies one UI message: the only way a job changes what the window shows.
    void apply(const update::Message& message);

    // --- the pump and the watch light, each run by a timer of the front end ---
    // Applies every queued message, in order, including those posted meanwhile. True when it
    // applied any.
    bool _pump();
    // One poll of the watch light, run by the front end when `shown().watch_poll` says it is
    // due: asks the bus for the bootloader and shows what it found, then schedules the next poll
    // after POLL_MS while the light polls. Applying a message never touches the bus; "watch"
    // only schedules the first poll at once. True when it polled.
    bool _watch();

    // --- jobs and the person's actions ---
    // Runs `job` of the session unless one runs already (then nothing happens at all).
    void start(void (UpdateSession::*job)());
    // Starts any job the same way. For tests of the job runner.
    void start(Job job);
    void on_primary();
    void on_pick_file();
    // Copy: hands every line, joined by line breaks and none after the last, to `put`, which puts
    // it on the clipboard and answers "" or why it could not. Green only once the clipboard holds
    // the log; red with the reason otherwise.
    using ClipboardFn = std::function<std::string(const std::string& text)>;
    void on_copy(const ClipboardFn& put);
    // The person moved the keyboard's focus to `to` (Tab, a click). A control that Tab never
    // reaches keeps the focus where it was meant to be.
    void on_focus(Control to);
    // Save: asks for a file name and writes the log to it with the system's line ends.
    void on_save();
    // Shows a demo state: one of the window's looks, without a unit or network.
    void _demo(const std::string& name);

    // The version the unit last reported, as a "device" message said it; "" for none. Kept here
    // only: a demo state shows a version on the card without a unit having reported one.
    const std::string& device_version() const { return device_v_; }
    // A worker thread that the window started has not ended yet (it may outlive "done" by the
    // moment it takes to let go of the session). Always false when the setup starts the jobs.
    bool job_thread_running() const { return workers_ && workers_->running(); }

private:
    void place(Piece piece, bool on);
    void schedule_watch(int delay_ms);

    WindowArgs args_;
    ProgramDirs dirs_;
    std::shared_ptr<Dialogs> dialogs_;
    std::shared_ptr<MessageQueue> q_;
    std::shared_ptr<Workers> workers_;  // the window's own worker threads; none with a setup's
    JobStarter start_job_;
    bool first_job_;
    std::shared_ptr<UpdateSession> session_;
    Shown shown_;
    std::string device_v_;
};

}  // namespace zemro::model
