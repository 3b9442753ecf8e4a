// Small text helpers the programs share: printf-style formatting into a string, and ASCII-only
// lower-casing and trimming (the same in every locale, unlike <cctype>).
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

}  // namespace zemro
