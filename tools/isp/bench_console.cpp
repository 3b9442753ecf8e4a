/*
 * Renders the state of several units as console lines, in one of two modes fixed at construction.
 * A call to start sizes the per-unit records, which changed and append index by unit number, so it
 * has to come first with the full list. In place, a change goes to redraw, which compares the
 * whole block with what is already drawn; otherwise it passes the tenth-percent filter and then
 * append, which drops a repeated line. Both modes take their text from unit_line.
 */
#include "bench_console.h"

#include "bench_table.h"
#include "text_helpers.h"

#include <algorithm>

namespace zemro::isp {

namespace {

std::string step_text(const UnitStatus& u) {
    switch (u.step) {
        case UnitStep::opening: return "opening";
        case UnitStep::connecting: return "connecting";
        case UnitStep::identifying: return "identifying";
        case UnitStep::writing:
            if (u.percent < 0) return "writing";
            return printf_text("writing  %3d%%  %6zu / %zu bytes", u.percent, u.done, u.total);
        case UnitStep::written: return printf_text("written in %.1fs", u.seconds);
        case UnitStep::dry_run: return "dry run, wrote nothing";
        case UnitStep::failed: return "FAILED: " + first_line(u.failure);
    }
    return {};
}

}  // namespace

std::string unit_line(const UnitStatus& u, std::size_t path_width) {
    // An unknown id becomes empty text, which the ten-character field below pads to the width of
    // "0x" and eight digits, so the step column stays aligned.
    const std::string id = u.device_id ? printf_text("0x%08x", *u.device_id) : "";
    return printf_text("   %-*s  %-10s  ", static_cast<int>(path_width), u.path.c_str(),
                       id.c_str()) +
           step_text(u);
}

void BenchConsole::start(const std::vector<UnitStatus>& units) {
    for (const UnitStatus& u : units) path_width_ = std::max(path_width_, u.path.size());
    appended_.assign(units.size(), "");
    // Matches the value for steps outside the write, so a unit's first writing status always
    // differs and gets its line.
    tenths_.assign(units.size(), -2);
    if (in_place_)
        redraw(units);
    else
        for (std::size_t i = 0; i < units.size(); ++i) append(units, i);
    out_.flush();
}

void BenchConsole::changed(const std::vector<UnitStatus>& units, std::size_t unit) {
    if (in_place_) {
        redraw(units);
    } else {
        const UnitStatus& u = units[unit];
        // During the write only every tenth percent makes a line, so a log stays readable.
        const int tenth = u.step != UnitStep::writing ? -2 : u.percent < 0 ? -1 : u.percent / 10;
        // At 37% the tenth is 3; 38 and 39 give 3 again and are dropped, and 40 gives 4 and
        // passes.
        if (u.step == UnitStep::writing && tenth == tenths_[unit]) return;
        tenths_[unit] = tenth;
        append(units, unit);
    }
    out_.flush();
}

void BenchConsole::note(const std::vector<UnitStatus>& units, std::size_t unit,
                        const std::string& text) {
    const std::string line = "   " + units[unit].path + ":" + text;
    if (in_place_) {
        // The note goes above the units' lines, which are drawn again under it.
        if (!drawn_.empty()) out_ << "\x1b[" << drawn_.size() << "A\r\x1b[J";
        out_ << line << '\n';
        // Forgetting the old lines keeps redraw from returning early on unchanged text and from
        // moving the cursor up over the note.
        drawn_.clear();
        redraw(units);
    } else {
        out_ << line << '\n';
    }
    out_.flush();
}

void BenchConsole::redraw(const std::vector<UnitStatus>& units) {
    std::vector<std::string> lines;
    for (const UnitStatus& u : units) lines.push_back(unit_line(u, path_width_));
    if (lines == drawn_) return;
    // Up to the first line, then each line cleared and written again.
    if (!drawn_.empty()) out_ << "\x1b[" << drawn_.size() << 'A';
    for (const std::string& line : lines) out_ << "\r\x1b[2K" << line << '\n';
    drawn_ = std::move(lines);
}

void BenchConsole::append(const std::vector<UnitStatus>& units, std::size_t unit) {
    std::string line = unit_line(units[unit], path_width_);
    if (line == appended_[unit]) return;
    out_ << line << '\n';
    appended_[unit] = std::move(line);
}

}  // namespace zemro::isp
