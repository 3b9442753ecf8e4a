// Whether the program's standard output is a terminal on which a line can be drawn again in
// place, as a bench of units shows its progress. One implementation per platform
// (console_posix.cpp, console_windows.cpp).
#pragma once

namespace zemro {

// True for a terminal that understands the cursor movements of ANSI/VT100 ("\x1b[2A" up two
// lines, "\x1b[2K" clear the line); false for a file, a pipe or a console that cannot.
bool stdout_redraws_in_place();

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
