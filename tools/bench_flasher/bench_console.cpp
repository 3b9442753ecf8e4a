#include "bench_console.h"

#include "attempt_text.h"
#include "text_helpers.h"

#include <algorithm>

namespace zemro::bench_flasher {

std::string unit_line(const UnitStatus& u, std::size_t path_width) {
    const std::string id = u.device_id ? printf_text("0x%08x", *u.device_id) : "";
    return printable_text(
        printf_text("   %-*s  %-10s  ", static_cast<int>(path_width), u.path.c_str(), id.c_str()) +
        step_text(u));
}

void BenchConsole::start(const std::string& heading, const std::vector<UnitStatus>& units) {
    heading_ = heading;
    out_ << heading << '\n';
    for (const UnitStatus& u : units) path_width_ = std::max(path_width_, u.path.size());
    appended_.assign(units.size(), "");
    tenths_.assign(units.size(), -2);
    if (const auto size = in_place_size(units))
        redraw(units, *size);
    else
        for (std::size_t i = 0; i < units.size(); ++i) append(units, i);
    out_.flush();
}

void BenchConsole::changed(const std::vector<UnitStatus>& units, std::size_t unit) {
    if (const auto size = in_place_size(units))
        redraw(units, *size);
    else
        append_if_new(units, unit);
    out_.flush();
}

void BenchConsole::note(const std::vector<UnitStatus>& units, std::size_t unit,
                        const std::string& text) {
    // The note goes above the units' lines, which are drawn again under it.
    const auto size = in_place_size(units);
    live_.above(printable_text("   " + units[unit].path + ":" + text), size);
    if (size) redraw(units, *size);
    out_.flush();
}

std::optional<TerminalSize> BenchConsole::in_place_size(
    const std::vector<UnitStatus>& units) const {
    if (!terminal_) return std::nullopt;
    const std::optional<TerminalSize> size = terminal_();
    // A line needs at least one character besides the column kept free; the cursor needs the
    // row under the last line.
    if (!size || size->columns < 2) return std::nullopt;
    if (rows_of(heading_, size->columns) + units.size() + 1 > size->rows) return std::nullopt;
    return size;
}

void BenchConsole::redraw(const std::vector<UnitStatus>& units, TerminalSize size) {
    std::vector<std::string> lines;
    for (const UnitStatus& u : units)
        lines.push_back(fit_row(unit_line(u, path_width_), size.columns));
    live_.draw(std::move(lines), size);
}

void BenchConsole::append_if_new(const std::vector<UnitStatus>& units, std::size_t unit) {
    // Lines drawn in place before stay as they are; what follows is appended under them.
    live_.leave();
    const UnitStatus& u = units[unit];
    // During the write only every tenth percent makes a line, so a log stays readable.
    const int tenth = u.step != UnitStep::writing ? -2 : u.percent < 0 ? -1 : u.percent / 10;
    if (u.step == UnitStep::writing && tenth == tenths_[unit]) return;
    tenths_[unit] = tenth;
    append(units, unit);
}

void BenchConsole::append(const std::vector<UnitStatus>& units, std::size_t unit) {
    std::string line = unit_line(units[unit], path_width_);
    if (line == appended_[unit]) return;
    out_ << line << '\n';
    appended_[unit] = std::move(line);
}

}  // namespace zemro::bench_flasher
