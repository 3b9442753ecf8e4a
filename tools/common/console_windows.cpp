#include "console.h"

#include <windows.h>

#include <io.h>
#include <atomic>
#include <cstdio>

namespace zemro {

namespace {

// The console's mode before LiveTerminal changed it, for the handler below, which runs on a
// thread of its own when Ctrl+C, Ctrl+Break or closing the console ends the program.
std::atomic<HANDLE> changed_console{nullptr};
std::atomic<DWORD> mode_before{0};

void put_mode_back() {
    if (const HANDLE out = changed_console.exchange(nullptr)) SetConsoleMode(out, mode_before);
}

BOOL WINAPI on_console_end(DWORD) {
    put_mode_back();
    return FALSE;  // the program then ends as it would have
}

}  // namespace

LiveTerminal::LiveTerminal() {
    // A console takes the VT100 movements once asked to (Windows 10 and later); a file or a pipe
    // has no console mode at all.
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (out == INVALID_HANDLE_VALUE || !out || !GetConsoleMode(out, &mode)) return;
    if (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) {
        in_place_ = true;
        return;
    }
    mode_before = mode;
    changed_console = out;
    SetConsoleCtrlHandler(on_console_end, TRUE);
    in_place_ = SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    restore_ = in_place_;
    if (!restore_) {
        changed_console = nullptr;
        SetConsoleCtrlHandler(on_console_end, FALSE);
    }
}

LiveTerminal::~LiveTerminal() {
    if (!restore_) return;
    std::fflush(stdout);
    put_mode_back();
    SetConsoleCtrlHandler(on_console_end, FALSE);
}

std::optional<TerminalSize> LiveTerminal::size() const {
    // The visible window of the console, not its buffer, which is usually far taller.
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) return std::nullopt;
    const long columns = info.srWindow.Right - info.srWindow.Left + 1;
    const long rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    if (columns <= 0 || rows <= 0) return std::nullopt;
    return TerminalSize{static_cast<std::size_t>(columns), static_cast<std::size_t>(rows)};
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
