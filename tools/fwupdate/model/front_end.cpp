/*
 * Each handler passes the action or timer tick to the model and then calls `draw`, so whatever the
 * model decided reaches the controls in the same turn. For a draw, the functions further down hand
 * out what differs: they keep the last described states, the serial of the last armed poll and the
 * last focus, and update these as they answer. An answer from `changes` must therefore be applied,
 * since the next call takes it as done.
 */
#include "front_end.h"

#include "error_report.h"
#include "text_helpers.h"

#include <cstdio>

namespace zemro::model {

void guarded(const std::function<void()>& action) noexcept {
    try {
        action();
    } catch (...) {
        // Building or printing the report can throw too, and an exception leaving this `noexcept`
        // function would end the program.
        try {
            std::fprintf(stderr, "%s\n",
                         printable_lines(error_report(std::current_exception())).c_str());
        } catch (...) {
        }
    }
}

FrontEnd::FrontEnd(WindowArgs args, UpdaterSetup setup)
    : model_(std::move(args), std::move(setup)) {}

std::vector<std::filesystem::path> FrontEnd::icon_files() const {
    const ProgramDirs& dirs = model_.dirs();
    return {dirs.bundle / "icon.ico", dirs.beside / "icon.ico", dirs.root / "icon.ico"};
}

void FrontEnd::on_primary() {
    model_.on_primary();
    draw();
}

void FrontEnd::on_pick_file() {
    model_.on_pick_file();
    draw();
}

void FrontEnd::on_toggle() {
    model_.on_toggle();
    draw();
}

void FrontEnd::on_copy() {
    model_.on_copy([this](const std::string& text) { return put_on_clipboard(text); });
    draw();
}

void FrontEnd::on_save() {
    model_.on_save();
    draw();
}

void FrontEnd::_pump() {
    model_._pump();
    draw();
}

void FrontEnd::_watch() {
    model_._watch();
    draw();
}

void FrontEnd::start(Job job) {
    model_.start(std::move(job));
    draw();
}

std::vector<ControlChange> FrontEnd::changes(std::vector<ControlState>& now) {
    now = describe(shown());
    std::vector<ControlChange> changed;
    // The sizes differ at the first call and after `forget_applied`; every control then counts as
    // changed, and `applied_[i]`, which would be out of range, is not read.
    const bool all = applied_.size() != now.size();
    for (std::size_t i = 0; i < now.size(); ++i) {
        const ControlState& is = now[i];
        if (all) {
            changed.push_back({i, true, true, true, true, true});
            continue;
        }
        const ControlState& was = applied_[i];
        const ControlChange c{i,
                              is.text != was.text,
                              is.enabled != was.enabled,
                              is.visible != was.visible,
                              is.fg != was.fg || is.bg != was.bg,
                              is.accessible_name != was.accessible_name};
        if (c.text || c.enabled || c.visible || c.colours || c.name) changed.push_back(c);
    }
    applied_ = now;
    return changed;
}

TimerRequest FrontEnd::next_watch_timer() {
    const PollSchedule& poll = shown().watch_poll;
    if (!poll.due) return {TimerRequest::stop, 0};
    // The timer was already set for this poll; starting it again at each draw would keep pushing
    // the poll back.
    if (poll.serial == watch_armed_) return {};
    watch_armed_ = poll.serial;
    return {TimerRequest::start, poll.delay_ms};
}

std::optional<Control> FrontEnd::focus_change() {
    const Control wanted = focused(shown());
    if (focus_applied_ == wanted) return std::nullopt;
    focus_applied_ = wanted;
    return wanted;
}

Control FrontEnd::focus_now() {
    focus_applied_ = focused(shown());
    return *focus_applied_;
}

void FrontEnd::focus_seen(Control to) {
    // A control that Tab never reaches (a text a click can focus) leaves everything as it was.
    if (focus_applied_ == to || info_of(to).tab_order == 0) return;
    // Noted before the model hears of it, so `focus_change` stays quiet unless the model wants the
    // focus elsewhere.
    focus_applied_ = to;
    model_.on_focus(to);
}

}  // namespace zemro::model
