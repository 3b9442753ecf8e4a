// What every front end of the window shares: it hands the person's actions and its two timers to
// the model and then brings its controls in line with the description. A front end supplies
// `draw` (apply what changed) and the clipboard; everything a person could notice is decided in
// the model.
#pragma once

#include "window_description.h"
#include "window_model.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zemro::model {

// Runs a handler or a timer's action inside the event loop: a failure there is reported on
// standard error and the loop goes on. Nothing may leave a toolkit's loop or a window procedure
// by an exception.
void guarded(const std::function<void()>& action) noexcept;

// Which of a control's properties differ from what was last applied.
struct ControlChange {
    std::size_t index;  // into `controls()`
    bool text, enabled, visible, colours, name;
};

// What to do with the watch light's timer after a draw.
struct TimerRequest {
    enum Kind { keep, stop, start } kind = keep;
    int delay_ms = 0;
};

class FrontEnd {
public:
    FrontEnd(WindowArgs args, UpdaterSetup setup);
    virtual ~FrontEnd() = default;
    FrontEnd(const FrontEnd&) = delete;
    FrontEnd& operator=(const FrontEnd&) = delete;

    // --- the person's actions and the timers (UI thread): the model decides, the window draws ---
    void on_primary();
    void on_pick_file();
    void on_toggle();
    void on_copy();
    void on_save();
    // Applies every queued message and draws the result (its timer runs it every PUMP_MS).
    void _pump();
    // One poll of the watch light (its timer runs it when the model asks for a poll).
    void _watch();
    // Runs `job` like a job of the window (nothing happens while one runs).
    void start(Job job);

    // Brings the controls in line with the model (also after a test changed the model directly).
    virtual void draw() = 0;

    const Shown& shown() const { return model_.shown(); }
    // A job's thread still runs (the process-end rule asks this when the window is gone).
    bool job_thread_running() const { return model_.job_thread_running(); }
    // The window's icon files, in the order they are tried: the first the toolkit can read
    // wins, a missing or unreadable one is passed over.
    std::vector<std::filesystem::path> icon_files() const;

protected:
    // Puts `text` on the system's clipboard; answers "" or why it could not, as a sentence.
    virtual std::string put_on_clipboard(const std::string& content) = 0;

    // The description now, and which controls differ from the last call (all at the first).
    std::vector<ControlChange> changes(std::vector<ControlState>& now);
    // The watch timer's next step, once per poll the model asks for.
    TimerRequest next_watch_timer();
    // The next `changes` gives every control again (after new fonts, say).
    void forget_applied() { applied_.clear(); }

    // --- the keyboard's focus, which the model places and the person moves ---
    // The control that should have the focus now, when it is not where the front end last put
    // it or saw it go; nothing otherwise. Counts as put there.
    std::optional<Control> focus_change();
    // The control that should have the focus now (when the window gets the focus back, say).
    // Counts as put there.
    Control focus_now();
    // The focus went to `to`: the person's move (Tab, a click), unless it is where the front end
    // put it itself or a control that Tab never reaches. A front end leaves out what its toolkit
    // does while a draw disables or hides the control that had it: the model then decides where the
    // focus goes.
    void focus_seen(Control to);

    WindowModel model_;

private:
    std::vector<ControlState> applied_;
    int watch_armed_ = 0;                   // the serial of the last poll the timer was armed for
    std::optional<Control> focus_applied_;  // where the focus was last put or seen
};

}  // namespace zemro::model
