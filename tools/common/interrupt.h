// Ctrl+C in two steps, for a program that runs until it is told to stop: the first press asks it
// to stop taking new work and to finish what it is doing; a second press ends it at once, as
// Ctrl+C does without this. One implementation per platform (interrupt_posix.cpp: SIGINT;
// interrupt_windows.cpp: the console's control handler).
#pragma once

namespace zemro {

// While it lives, the first Ctrl+C only sets `requested`; the next one ends the program as
// usual. Only one may live at a time.
class GentleInterrupt {
public:
    GentleInterrupt();
    ~GentleInterrupt();
    GentleInterrupt(const GentleInterrupt&) = delete;
    GentleInterrupt& operator=(const GentleInterrupt&) = delete;

    // True once Ctrl+C was pressed.
    bool requested() const;
};

}  // namespace zemro
