// Lines drawn again in place on a terminal, as a bench shows its units: the cursor moves up one
// row per line drawn and each line is cleared and written again, with the cursor movements of
// ANSI/VT100 ("\x1b[2A" up two rows, "\x1b[2K" clear the row, "\x1b[J" clear to the end of the
// screen). That holds only while each line takes one row and all of them are on the screen, so a
// line is cut to the terminal's width less one (`fit_row`) and the caller draws in place only
// when the lines fit its height. After the size changed, the lines are drawn afresh below, since
// the terminal may have rearranged the rows already drawn.
#pragma once

#include "console.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace zemro::bench_flasher {

// The size of the terminal that the console writes to, now. An empty function: the console is
// no terminal (a file, a pipe, a test's log).
using TerminalSizeFn = std::function<std::optional<TerminalSize>()>;

// Rows that a text takes on a terminal `columns` wide, each of its lines at least one.
std::size_t rows_of(const std::string& text, std::size_t columns);

// The line cut to fit one row of a terminal `columns` wide, one column kept free: a line that
// fills the last one leaves some terminals a row further.
std::string fit_row(const std::string& line, std::size_t columns);

class LiveArea {
public:
    explicit LiveArea(std::ostream& out) : out_(out) {}

    // Draws `lines`, each fit to one row, in place of those drawn last, from the first that
    // differs; nothing when they are the same. Rows that the last drawing had beyond the new
    // lines are cleared.
    void draw(std::vector<std::string> lines, TerminalSize size);
    // Writes `line` above the lines: over them when they stand at this size. They are to be drawn
    // again below it.
    void above(const std::string& line, std::optional<TerminalSize> size);
    // The lines drawn stay as they are; whatever follows is written below them.
    void leave() { drawn_.clear(); }

private:
    std::ostream& out_;
    std::vector<std::string> drawn_;  // the lines on the terminal now, bottom-most last
    TerminalSize size_{};             // the size they were drawn at
};

}  // namespace zemro::bench_flasher
