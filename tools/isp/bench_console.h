// A bench's progress on the console: one line per unit, named by its bootloader's path and, once
// the unit has said it, its device id, with the step it is at and its percentage. On a terminal
// the lines stand under each other and are drawn again in place; anywhere else (a log file, CI)
// a unit's line is appended when it reaches another step and at every tenth percent of its write.
#pragma once

#include "bench_run.h"

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace zemro::isp {

// One unit's line, its path padded to `path_width` characters:
// "   sim:unit1:boot  0x01b46f11  writing   37%   77336 / 208660 bytes".
std::string unit_line(const UnitStatus& unit, std::size_t path_width);

class BenchConsole {
public:
    BenchConsole(std::ostream& out, bool in_place) : out_(out), in_place_(in_place) {}

    // The first lines, before any unit has begun.
    void start(const std::vector<UnitStatus>& units);
    // For BenchWatch: a unit changed; a line of the link about a unit.
    void changed(const std::vector<UnitStatus>& units, std::size_t unit);
    void note(const std::vector<UnitStatus>& units, std::size_t unit, const std::string& text);

private:
    void redraw(const std::vector<UnitStatus>& units);
    void append(const std::vector<UnitStatus>& units, std::size_t unit);

    std::ostream& out_;
    const bool in_place_;
    std::size_t path_width_ = 0;
    std::vector<std::string> drawn_;     // the lines on the terminal now
    std::vector<std::string> appended_;  // each unit's last appended line
    std::vector<int> tenths_;  // each unit's last appended tenth of its write; -1 before its
                               // first packet, -2 outside the write
};

}  // namespace zemro::isp
