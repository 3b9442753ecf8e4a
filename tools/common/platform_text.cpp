/*
 * Converts text between the system's form and UTF-8, with one set of definitions for Windows and
 * one for other systems. On Windows, paths, environment values and command-line words pass through
 * the two UTF-16 converters, which the other functions there build on. Elsewhere the bytes are
 * passed on unchanged. Utf8Console changes state that belongs to the console, not to the object,
 * so its destructor has to put it back.
 */
#include "platform_text.h"

#include "text_helpers.h"

#ifdef _WIN32
#include <windows.h>
// CommandLineToArgvW
#include <shellapi.h>

#include <system_error>
#else
#include <cstdlib>
#endif

namespace fs = std::filesystem;

namespace zemro {

#ifdef _WIN32

std::wstring utf16_from_utf8(std::string_view utf8) {
    // MultiByteToWideChar fails on a length of 0, so empty text is answered here.
    if (utf8.empty()) return {};
    const int size = static_cast<int>(utf8.size());
    // The first call only counts the UTF-16 units and the second fills them in. As the length is
    // passed, the input needs no closing null and none is counted.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, out.data(), n);
    return out;
}

std::string utf8_from_utf16(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, out.data(), n, nullptr, nullptr);
    return out;
}

std::string system_error_sentence(unsigned long error) {
    // System messages may end in a period and a line break. "Access is denied.\r\n" is cut to
    // "Access is denied" and then gets exactly one period.
    std::string text = std::system_category().message(static_cast<int>(error));
    while (!text.empty() &&
           (text.back() == ' ' || text.back() == '\r' || text.back() == '\n' || text.back() == '.'))
        text.pop_back();
    return (text.empty() ? "error " + std::to_string(error) : text) + ".";
}

fs::path path_from_utf8(std::string_view text) { return fs::path(utf16_from_utf8(text)); }

std::string utf8_from_path(const fs::path& path) { return utf8_from_utf16(path.native()); }

// The process's own environment block: the C runtime's copy (_wgetenv) may have been made from
// the narrow, code-page environment.
std::optional<std::string> environment_value(const char* name) {
    const std::wstring wide_name = utf16_from_utf8(name);
    std::wstring value(256, L'\0');
    while (true) {
        ::SetLastError(ERROR_SUCCESS);
        const DWORD n = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                                  static_cast<DWORD>(value.size()));
        // A variable set to an empty value also gives 0, so the last error, cleared before the
        // call, tells it from an unset one.
        if (n == 0 && ::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        // On success n leaves out the closing null. For a value of 300 characters the first call
        // returns 301, the buffer grows to 301, and the second call returns 300, which fits.
        if (n < value.size()) {
            value.resize(n);
            return utf8_from_utf16(value);
        }
        value.resize(n);  // too small: n is the size needed, with the closing null
    }
}

Utf8Arguments::Utf8Arguments(int argc, const char* const* argv) {
    int count = 0;
    if (wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
        for (int i = 0; i < count; ++i) words_.push_back(utf8_from_utf16(wide[i]));
        ::LocalFree(wide);
    } else {
        // Without the wide command line (out of memory), the narrow one is better than none.
        words_.assign(argv, argv + argc);
    }
    // Pointers are taken only once words_ is complete: a growing vector moves its strings, and a
    // short string's characters move with it.
    for (const std::string& word : words_) pointers_.push_back(word.c_str());
    pointers_.push_back(nullptr);
}

Utf8Console::Utf8Console() : previous_(::GetConsoleOutputCP()) {
    if (previous_ != 0) ::SetConsoleOutputCP(CP_UTF8);
}

Utf8Console::~Utf8Console() {
    if (previous_ != 0) ::SetConsoleOutputCP(previous_);
}

std::string with_platform_line_ends(std::string_view text) {
    std::string out;
    // Leaves room for one line break in 16 characters: 160 characters reserve 170. More breaks
    // only cost a reallocation.
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

#else

fs::path path_from_utf8(std::string_view text) { return fs::path(text); }

std::string utf8_from_path(const fs::path& path) { return path.native(); }

std::optional<std::string> environment_value(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    // Copied, because getenv's pointer may go stale when the environment changes.
    return std::string(value);
}

Utf8Arguments::Utf8Arguments(int argc, const char* const* argv) : words_(argv, argv + argc) {
    for (const std::string& word : words_) pointers_.push_back(word.c_str());
    pointers_.push_back(nullptr);
}

Utf8Console::Utf8Console() = default;
Utf8Console::~Utf8Console() = default;

std::string with_platform_line_ends(std::string_view text) { return std::string(text); }

#endif

std::string shown_path(const fs::path& path) { return printable_text(utf8_from_path(path)); }

}  // namespace zemro
