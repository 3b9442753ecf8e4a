// Whether the program's standard output is a terminal on which a line can be drawn again in
// place, as a bench of units shows its progress. One implementation per platform
// (console_posix.cpp, console_windows.cpp).
#pragma once

namespace zemro {

// True for a terminal that understands the cursor movements of ANSI/VT100 ("\x1b[2A" up two
// lines, "\x1b[2K" clear the line); false for a file, a pipe or a console that cannot.
bool stdout_redraws_in_place();

}  // namespace zemro
