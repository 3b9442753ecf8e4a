#include "console.h"

#include <windows.h>

#include <io.h>
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <streambuf>
#include <string>

namespace zemro {

namespace {

// Standard output on its way to the console: text goes on to the stream's own buffer as it came,
// and each of the few VT100 movements that the programs draw with is carried out with the
// console's functions once the text before it has reached the console.
class ConsoleMoves final : public std::streambuf {
public:
    ConsoleMoves(std::streambuf* next, HANDLE console) : next_(next), console_(console) {}

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        xsputn(&ch, 1);
        return c;
    }

    std::streamsize xsputn(const char* s, std::streamsize n) override {
        for (std::streamsize i = 0; i < n; ++i) take(s[i]);
        return n;
    }

    int sync() override {
        pass_text();
        return next_->pubsync();
    }

private:
    void take(char c) {
        if (escape_.empty()) {
            if (c == '\x1b')
                escape_ = c;
            else
                text_ += c;
            return;
        }
        escape_ += c;
        // "ESC [", digits, and a final letter; anything else is passed on as it came.
        const bool digit = c >= '0' && c <= '9';
        if (escape_.size() == 2 ? c == '[' : digit && escape_.size() < 8) return;
        if (escape_.size() > 2 && c >= '@' && c <= '~')
            carry_out(c, escape_.substr(2, escape_.size() - 3));
        else
            text_ += escape_;
        escape_.clear();
    }

    void pass_text() {
        if (text_.empty()) return;
        next_->sputn(text_.data(), static_cast<std::streamsize>(text_.size()));
        text_.clear();
    }

    void carry_out(char op, const std::string& digits) {
        pass_text();
        next_->pubsync();
        std::fflush(stdout);
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (!GetConsoleScreenBufferInfo(console_, &info)) return;
        const int n = digits.empty() ? 0 : std::stoi(digits);
        const COORD at = info.dwCursorPosition;
        const DWORD width = static_cast<DWORD>(info.dwSize.X);
        DWORD done = 0;
        const auto blank = [&](COORD from, DWORD cells) {
            FillConsoleOutputCharacterW(console_, L' ', cells, from, &done);
        };
        if (op == 'A') {
            // Up, as far as the top of the buffer.
            SetConsoleCursorPosition(
                console_, COORD{at.X, static_cast<SHORT>(std::max(0, at.Y - std::max(n, 1)))});
        } else if (op == 'K' && n == 2) {
            blank(COORD{0, at.Y}, width);
        } else if (op == 'J' && n == 0) {
            // From the cursor to the end of what the window shows.
            const DWORD rows_below = static_cast<DWORD>(std::max(0, info.srWindow.Bottom - at.Y));
            blank(at, width - static_cast<DWORD>(at.X) + width * rows_below);
        }
    }

    std::streambuf* next_;
    HANDLE console_;
    std::string text_;
    std::string escape_;
};

}  // namespace

struct LiveTerminal::Moves {
    explicit Moves(HANDLE console) : moves(std::cout.rdbuf(), console) {
        std::cout.flush();
        before = std::cout.rdbuf(&moves);
    }
    ~Moves() {
        std::cout.flush();
        std::cout.rdbuf(before);
    }
    ConsoleMoves moves;
    std::streambuf* before = nullptr;
};

LiveTerminal::LiveTerminal() {
    // A file or a pipe has no console mode at all.
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (out == INVALID_HANDLE_VALUE || !out || !GetConsoleMode(out, &mode)) return;
    moves_ = std::make_unique<Moves>(out);
    in_place_ = true;
}

LiveTerminal::~LiveTerminal() = default;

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
