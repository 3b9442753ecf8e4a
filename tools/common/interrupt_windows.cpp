#include "interrupt.h"

#include <windows.h>

#include <atomic>

namespace zemro {

namespace {

std::atomic<bool> pressed{false};

// Runs on a thread of its own for each Ctrl+C. Handled the first time; after that the system's
// handler takes it and ends the program.
BOOL WINAPI on_console_event(DWORD event) {
    if (event != CTRL_C_EVENT) return FALSE;
    return pressed.exchange(true) ? FALSE : TRUE;
}

}  // namespace

GentleInterrupt::GentleInterrupt() {
    pressed = false;
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

GentleInterrupt::~GentleInterrupt() { SetConsoleCtrlHandler(on_console_event, FALSE); }

bool GentleInterrupt::requested() const { return pressed; }

}  // namespace zemro
