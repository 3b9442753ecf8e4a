// A bench's progress on the console: one line per unit, named by its bootloader's path and, once
// the unit has said it, its device id, with the step it is at and its percentage. On a terminal
// the lines stand under each other and are drawn again in place; anywhere else (a log file, CI)
// a unit's line is appended when it reaches another step and at every tenth percent of its write.
//
// Drawing again in place moves the cursor up one row per line, which holds only while each line
// takes one row and all of them are on the screen. So each line drawn is cut to the terminal's
// width less one, and when the lines and the heading do not fit its height they are appended as
// anywhere else. The size is asked for before every redraw; after it changed, the lines are
// drawn afresh below, since the terminal may have rearranged the rows already drawn.
#pragma once

#include "bench_run.h"
#include "live_area.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace zemro::bench_flasher {

// One unit's line, its path padded to `path_width` characters:
// "   sim:unit1:boot  0x01b46f11  writing   37%   77336 / 208660 bytes". Whatever the path and
// the failure hold, the line has no control characters.
std::string unit_line(const UnitStatus& unit, std::size_t path_width);

class BenchConsole {
public:
    BenchConsole(std::ostream& out, TerminalSizeFn terminal)
        : out_(out), terminal_(std::move(terminal)), live_(out) {}

    // The heading (its lines as they are, never drawn again) and the first lines of the units,
    // before any unit has begun.
    void start(const std::string& heading, const std::vector<UnitStatus>& units);
    // For BenchWatch: a unit changed; a line of the link about a unit.
    void changed(const std::vector<UnitStatus>& units, std::size_t unit);
    void note(const std::vector<UnitStatus>& units, std::size_t unit, const std::string& text);

private:
    // The terminal's size when the units' lines can be drawn in place on it now.
    std::optional<TerminalSize> in_place_size(const std::vector<UnitStatus>& units) const;
    void redraw(const std::vector<UnitStatus>& units, TerminalSize size);
    void append(const std::vector<UnitStatus>& units, std::size_t unit);
    // Appends the unit's line when it reached another step or another tenth of its write.
    void append_if_new(const std::vector<UnitStatus>& units, std::size_t unit);

    std::ostream& out_;
    const TerminalSizeFn terminal_;
    std::string heading_;
    std::size_t path_width_ = 0;
    LiveArea live_;
    std::vector<std::string> appended_;  // each unit's last appended line
    std::vector<int> tenths_;  // each unit's last appended tenth of its write; -1 before its
                               // first packet, -2 outside the write
};

}  // namespace zemro::bench_flasher
