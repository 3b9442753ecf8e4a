// The program's console: whether standard output is a terminal on which a line can be drawn again
// in place, as a bench of units shows its progress, and how big it is. One implementation per
// platform (console_posix.cpp, console_windows.cpp).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>

namespace zemro {

// A terminal's size in character cells.
struct TerminalSize {
    std::size_t columns = 0;
    std::size_t rows = 0;
    bool operator==(const TerminalSize&) const = default;
};

// Standard output made ready, for as long as this object lives, to have lines drawn again in
// place with the cursor movements of ANSI/VT100 ("\x1b[2A" up two rows, "\x1b[2K" clear the
// row, "\x1b[J" clear to the end of the screen). A terminal elsewhere takes them as they are. On
// Windows, std::cout carries them out with the console's own functions, which every console
// takes: not every one that accepts the VT mode draws with it (Wine's prints the movements as
// text), and one in the legacy mode has none; the console's mode is never changed. Only one may
// live at a time.
class LiveTerminal {
public:
    LiveTerminal();
    ~LiveTerminal();
    LiveTerminal(const LiveTerminal&) = delete;
    LiveTerminal& operator=(const LiveTerminal&) = delete;

    // False for a file, a pipe, a terminal that says it is dumb or a console that cannot: then
    // nothing was changed, and lines are best appended.
    bool in_place() const { return in_place_; }

    // The size now, asked of the terminal on every call, so that a window made narrower or
    // shorter is seen at the next redraw. None when the terminal does not tell.
    std::optional<TerminalSize> size() const;

    struct Moves;  // the platform's way of moving the cursor

private:
    bool in_place_ = false;
    std::unique_ptr<Moves> moves_;
};

// A desktop program of Windows starts without a console, and its standard output and error lead
// nowhere. When they do and the program was started from a console, they are made to write to
// that console (the parent's), so that help, the version and the self-check's lines are read
// there; a program started otherwise keeps only its exit status. True when it attached. Does
// nothing for a console program or elsewhere.
bool attach_parent_console();

// Lets go of the console attached above, before the window runs: Ctrl+C typed there later is
// the console's own business, not the window's.
void release_parent_console();

}  // namespace zemro
