// Text from and to the system as UTF-8. Linux hands programs bytes, which are taken as they are.
// Windows hands them UTF-16 through its wide-character functions and the local code page through
// the narrow ones (main's argv, getenv, and std::filesystem's std::string conversions with MinGW),
// which loses every character outside that code page: a user named "Jürgen" under a Cyrillic
// code page, a folder named "Настройки" under a Western one. Here Windows text always goes
// through UTF-16, so every name survives.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zemro {

// The path that UTF-8 text names.
std::filesystem::path path_from_utf8(std::string_view text);

// A path as UTF-8 text, for a person or a file; separators as the system writes them.
std::string utf8_from_path(const std::filesystem::path& path);

// A path as a person is shown it, on a terminal or in a window: UTF-8, with every control
// character replaced (printable_text), so that a name made to move the cursor or clear the
// screen shows as what it is.
std::string shown_path(const std::filesystem::path& path);

// The value of the environment variable `name`, as UTF-8; none when it is unset.
std::optional<std::string> environment_value(const char* name);

#ifdef _WIN32
// UTF-8 text as the UTF-16 that Windows' wide-character functions take, and back. Invalid input
// is not refused: a broken byte or a lone surrogate becomes U+FFFD, so a name that came through
// mangled is still shown rather than lost.
std::wstring utf16_from_utf8(std::string_view text);
std::string utf8_from_utf16(std::wstring_view text);

// The system's own words for a Windows error code (GetLastError), as one finished sentence:
// "Access is denied."; "error 1234." when the system has none.
std::string system_error_sentence(unsigned long error);
#endif

// `text` as a text file of this system writes it: every line break ("\n") becomes CR LF on
// Windows; elsewhere the text is unchanged.
std::string with_platform_line_ends(std::string_view text);

// The program's command line as UTF-8 words, the program's path first. On Windows it is read
// again from the wide-character command line; elsewhere it is argv as given.
class Utf8Arguments {
public:
    Utf8Arguments(int argc, const char* const* argv);
    Utf8Arguments(const Utf8Arguments&) = delete;
    Utf8Arguments& operator=(const Utf8Arguments&) = delete;

    int argc() const { return static_cast<int>(pointers_.size()) - 1; }
    // argc() words, followed by a null pointer as in main's argv.
    const char* const* argv() const { return pointers_.data(); }

private:
    std::vector<std::string> words_;
    std::vector<const char*> pointers_;
};

// While it lives, a Windows console shows the program's UTF-8 output as UTF-8 rather than in its
// own code page, so a path with any letters in it reads right; the console's code page is given
// back at the end. Output to a file or a pipe is UTF-8 bytes either way. Does nothing elsewhere.
class Utf8Console {
public:
    Utf8Console();
    ~Utf8Console();
    Utf8Console(const Utf8Console&) = delete;
    Utf8Console& operator=(const Utf8Console&) = delete;

private:
    unsigned int previous_ = 0;  // the console's code page before, 0 when there is none
};

}  // namespace zemro
