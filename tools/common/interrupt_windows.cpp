#include "interrupt.h"

#include <windows.h>

#include <atomic>

namespace zemro {

namespace {

std::atomic<bool> pressed{false};

// Runs on a thread of its own for each Ctrl+C. Handled the first time; after that the next
// handler, and in the end the system's, which ends the program, take it.
BOOL WINAPI on_console_event(DWORD event) {
    if (event != CTRL_C_EVENT) return FALSE;
    return pressed.exchange(true) ? FALSE : TRUE;
}

}  // namespace

GentleInterrupt::GentleInterrupt() {
    pressed = false;
    // The handler added last is asked first, so this one comes before any added earlier (the
    // live terminal's, which puts the console's mode back as the program ends).
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

GentleInterrupt::~GentleInterrupt() { SetConsoleCtrlHandler(on_console_event, FALSE); }

bool GentleInterrupt::requested() const { return pressed; }

}  // namespace zemro
