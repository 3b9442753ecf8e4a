#include "bench_console.h"

#include "bench_table.h"
#include "text_helpers.h"

#include <algorithm>

namespace zemro::bench_flasher {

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

// Characters (code points) in UTF-8 text; a byte of no well-formed sequence counts as one.
std::size_t characters(const std::string& text) {
    std::size_t n = 0;
    for (std::size_t at = 0; at < text.size(); ++n)
        at += std::max<std::size_t>(utf8_sequence_length(text, at), 1);
    return n;
}

// Rows that a text takes on a terminal `columns` wide, each of its lines at least one.
std::size_t rows_of(const std::string& text, std::size_t columns) {
    std::size_t rows = 0;
    std::size_t from = 0;
    for (;;) {
        const std::size_t end = text.find('\n', from);
        const std::string line = text.substr(from, end - from);
        rows += std::max<std::size_t>((characters(line) + columns - 1) / columns, 1);
        if (end == std::string::npos) return rows;
        from = end + 1;
    }
}

}  // namespace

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
    const std::string line = printable_text("   " + units[unit].path + ":" + text);
    const auto size = in_place_size(units);
    if (size && !drawn_.empty() && *size == drawn_size_) {
        // The note goes above the units' lines, which are drawn again under it.
        out_ << "\x1b[" << drawn_.size() << "A\r\x1b[J";
    }
    out_ << line << '\n';
    drawn_.clear();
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
    // One column stays free: a line that fills the last one leaves some terminals a row further.
    for (const UnitStatus& u : units)
        lines.emplace_back(utf8_prefix(unit_line(u, path_width_), size.columns - 1));
    // At another size the rows drawn may have been rearranged: the lines start afresh below.
    if (size != drawn_size_) drawn_.clear();
    if (lines == drawn_) return;
    // Up to the first line, then each line cleared and written again.
    if (!drawn_.empty()) out_ << "\x1b[" << drawn_.size() << 'A';
    for (const std::string& line : lines) out_ << "\r\x1b[2K" << line << '\n';
    drawn_ = std::move(lines);
    drawn_size_ = size;
}

void BenchConsole::append_if_new(const std::vector<UnitStatus>& units, std::size_t unit) {
    // Lines drawn in place before stay as they are; what follows is appended under them.
    drawn_.clear();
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
