#include "console.h"

#include <windows.h>

namespace zemro {

bool stdout_redraws_in_place() {
    // A console takes the VT100 movements once asked to (Windows 10 and later); a file or a pipe
    // has no console mode at all.
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (out == INVALID_HANDLE_VALUE || !out || !GetConsoleMode(out, &mode)) return false;
    if (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) return true;
    return SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

}  // namespace zemro
