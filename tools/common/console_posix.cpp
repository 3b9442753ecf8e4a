#include "console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace zemro {

// A terminal takes the movements itself.
struct LiveTerminal::Moves {};

LiveTerminal::LiveTerminal() {
    // A terminal that says it is dumb moves no cursor.
    const char* term = std::getenv("TERM");
    in_place_ = ::isatty(STDOUT_FILENO) == 1 && term && *term && std::string_view(term) != "dumb";
}

LiveTerminal::~LiveTerminal() = default;

std::optional<TerminalSize> LiveTerminal::size() const {
    // Asked anew each time rather than on SIGWINCH: a redraw is rare enough, and a handler would
    // be process-wide state for one console.
    winsize ws{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0)
        return std::nullopt;
    return TerminalSize{ws.ws_col, ws.ws_row};
}

bool attach_parent_console() { return false; }

void release_parent_console() {}

}  // namespace zemro
