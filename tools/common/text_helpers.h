// Small text helpers the programs share: printf-style formatting into a string, ASCII-only
// lower-casing and trimming (the same in every locale, unlike <cctype>), and cutting UTF-8 text
// between characters.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Lets the compiler check the format against the values. MinGW's own printf does not know %zu;
// the formatter uses the C99 one there, which gnu_printf describes.
#if defined(__MINGW32__)
#define ZEMRO_PRINTF_FORMAT(format_at, values_at) \
    __attribute__((format(gnu_printf, format_at, values_at)))
#elif defined(__GNUC__)
#define ZEMRO_PRINTF_FORMAT(format_at, values_at) \
    __attribute__((format(printf, format_at, values_at)))
#else
#define ZEMRO_PRINTF_FORMAT(format_at, values_at)
#endif

namespace zemro {

// `format` filled in with `values` as printf does, however long the result is.
std::string printf_text(const char* format, ...) ZEMRO_PRINTF_FORMAT(1, 2);

// Space, tab, line feed, carriage return, form feed or vertical tab.
constexpr bool is_ascii_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// `text` with A to Z made a to z; every other byte, UTF-8 included, stays as it is.
std::string lower_ascii(std::string_view text);

// Bytes as contiguous lower-case hex digits ("ae000000").
std::string hex_text(std::span<const std::uint8_t> bytes);

// `text` without the ASCII white space at both ends, or at its end only.
std::string_view trim(std::string_view text);
std::string_view trim_end(std::string_view text);

// The length of the well-formed UTF-8 sequence that starts at `at` (1 to 4), or 0 when the bytes
// there start none: a stray or missing continuation byte, an overlong form, a surrogate or a code
// point above U+10FFFF.
std::size_t utf8_sequence_length(std::string_view text, std::size_t at);

// The beginning of `text` that holds its first `characters` characters (code points), the whole
// text when it holds fewer. It never ends inside a character; a byte that belongs to no
// well-formed sequence counts as one character, as it becomes one replacement sign when shown.
std::string_view utf8_prefix(std::string_view text, std::size_t characters);

// `text` fit to be shown on a terminal whatever it holds: every control character (C0, DEL, C1,
// line and paragraph separators, bidirectional overrides) and every byte that belongs to no
// well-formed UTF-8 sequence becomes the replacement sign U+FFFD. For text that comes from outside,
// such as a device's own name, which could otherwise move the cursor or clear the screen.
std::string printable_text(std::string_view text);

// The same for text of several lines, such as a failure that quotes a device or a file: each line
// as printable_text shows it, the line breaks kept (as "\n", also where they were CR LF).
std::string printable_lines(std::string_view text);

}  // namespace zemro
