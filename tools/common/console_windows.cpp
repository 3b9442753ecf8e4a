#include "console.h"

#include <windows.h>

#include <cstdio>
#include <io.h>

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

namespace {

bool attached = false;

// A C stream without a file behind it, as a desktop program's are.
bool leads_nowhere(FILE* stream) {
    const int fd = _fileno(stream);
    return fd < 0 || _get_osfhandle(fd) < 0;
}

}  // namespace

bool attach_parent_console() {
    const bool out = leads_nowhere(stdout);
    const bool err = leads_nowhere(stderr);
    if (!out && !err) return false;  // a console program, or output sent to a file or pipe
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return false;
    if (out && std::freopen("CONOUT$", "w", stdout)) std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (err) std::freopen("CONOUT$", "w", stderr);
    attached = true;
    return true;
}

void release_parent_console() {
    if (!attached) return;
    std::fflush(stdout);
    std::fflush(stderr);
    FreeConsole();
    attached = false;
}

}  // namespace zemro
