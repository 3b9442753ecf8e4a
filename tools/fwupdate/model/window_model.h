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

// Everything the window shows. Texts are UTF-8; colours are "#rrggbb".
struct Shown {
    std::string device;  // the value of "On your unit"
    std::string server;  // the value of "Latest release"
    std::string status;  // the status line
    State state = State::idle;
    std::string primary_label;
    PrimaryAction primary_action = PrimaryAction::check;
    bool busy = false;  // a job runs: the primary and the file button are disabled
    // The hidden pieces that are placed, top to bottom; both stand above the Details toggle.
    std::vector<Piece> placed;
    int bar_value = 0;               // 0 to 1000; kept while the bar is hidden
    bool watch_found = false;        // the watch light's last look: the unit found, or waiting
    bool watching = false;           // the watch light polls
    bool expanded = false;           // the Details log is open, below everything else
    std::vector<std::string> lines;  // the Details log, every line ever logged
};

// The status dot's fill for a state.
const char* dot_colour(State state);
// The toggle's text: "▸  Details" closed, "▾  Details" open.
const char* toggle_text(bool expanded);
// The watch light's fill, its text and the text's colour.
const char* watch_colour(bool found);
const char* watch_text(bool found);
const char* watch_text_colour(bool found);

// What a window is given besides its arguments. The defaults are the real program's: the unit on
// the USB bus, HTTPS, the wall clock, the program's folders and jobs on a worker thread. Tests
// hand in their own.
struct UpdaterSetup {
    std::shared_ptr<update::RunningUnit> unit;       // none: the unit on the USB bus
    std::shared_ptr<update::Bootloader> bootloader;  // none: the bootloader on the USB bus
    update::FetchFn fetch;                           // none: HTTPS
    std::shared_ptr<Clock> clock;                    // none: the wall clock
    ProgramDirs dirs = program_dirs();  // where the icon and the update address are looked for
    update::AddressFn update_address;   // none: the address that the folders in `dirs` give
    update::JobTimes times = update::JOB_TIMES;  // the write job's waits and progress pace
    std::shared_ptr<Dialogs> dialogs;            // none: the front end's own
    std::shared_ptr<MessageQueue> queue;         // none: a queue of the window's own
    JobStarter start_job;                        // none: a detached worker thread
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
    // One poll of the watch light, if it polls: asks the bus for the bootloader and shows what it
    // found. True when the next poll is due after POLL_MS; false ends the polling.
    bool _watch();

    // --- jobs and the person's actions ---
    // Runs `job` of the session unless one runs already (then nothing happens at all).
    void start(void (UpdateSession::*job)());
    // Starts any job the same way. For tests of the job runner.
    void start(Job job);
    void on_primary();
    void on_pick_file();
    // The text that Copy puts on the clipboard (every line, joined by line breaks, none after
    // the last); says so in the status line.
    std::string on_copy();
    // Save: asks for a file name and writes the log to it with the system's line ends.
    void on_save();
    // Shows a demo state: one of the window's looks, without a unit or network.
    void _demo(const std::string& name);

private:
    void place(Piece piece, bool on);

    WindowArgs args_;
    ProgramDirs dirs_;
    std::shared_ptr<Dialogs> dialogs_;
    std::shared_ptr<MessageQueue> q_;
    JobStarter start_job_;
    bool first_job_;
    std::shared_ptr<UpdateSession> session_;
    Shown shown_;
};

}  // namespace zemro::model
