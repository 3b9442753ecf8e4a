#include "console.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace zemro {

bool stdout_redraws_in_place() {
    // A terminal that says it is dumb moves no cursor.
    const char* term = std::getenv("TERM");
    return ::isatty(STDOUT_FILENO) == 1 && term && *term && std::string_view(term) != "dumb";
}

bool attach_parent_console() { return false; }

void release_parent_console() {}

}  // namespace zemro
