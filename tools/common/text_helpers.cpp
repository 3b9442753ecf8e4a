#include "text_helpers.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace zemro {

std::string printf_text(const char* format, ...) {
    va_list values;
    va_start(values, format);
    va_list again;
    va_copy(again, values);
    // The first pass measures, the second writes into a string of that length.
    const int length = std::vsnprintf(nullptr, 0, format, values);
    va_end(values);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<std::size_t>(length));
        // The terminating zero goes into the byte a std::string keeps behind its end.
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    }
    va_end(again);
    return text;
}

std::string lower_ascii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

std::string_view trim_end(std::string_view text) {
    while (!text.empty() && is_ascii_space(text.back())) text.remove_suffix(1);
    return text;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_ascii_space(text.front())) text.remove_prefix(1);
    return trim_end(text);
}

std::string hex_text(std::span<const std::uint8_t> bytes) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        text += DIGITS[b >> 4];
        text += DIGITS[b & 0x0F];
    }
    return text;
}

std::size_t utf8_sequence_length(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char b = byte(at);
    if (b < 0x80) return 1;
    // The length of the sequence and the range its second byte must fall in; the narrow ranges
    // after E0, ED, F0 and F4 shut out overlong forms, surrogates and values above U+10FFFF.
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (at + len > text.size()) return 0;
    if (byte(at + 1) < lo || byte(at + 1) > hi) return 0;
    for (std::size_t k = 2; k < len; ++k)
        if (byte(at + k) < 0x80 || byte(at + k) > 0xBF) return 0;
    return len;
}

std::string_view utf8_prefix(std::string_view text, std::size_t characters) {
    std::size_t end = 0;
    for (std::size_t n = 0; n < characters && end < text.size(); ++n)
        end += std::max<std::size_t>(utf8_sequence_length(text, end), 1);
    return text.substr(0, end);
}

namespace {

// The code point of a well-formed sequence of `len` bytes at `at`.
std::uint32_t code_point(std::string_view text, std::size_t at, std::size_t len) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    if (len == 1) return byte(0);
    std::uint32_t c = byte(0) & (0xFF >> (len + 1));
    for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (byte(k) & 0x3F);
    return c;
}

// Characters that move the cursor, start an escape sequence, end a line or turn the direction of
// the text: the C0 and C1 controls, DEL, the line and paragraph separators and the bidirectional
// embeddings, overrides and isolates.
bool is_control(std::uint32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::string printable_text(std::string_view text) {
    static constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";  // U+FFFD
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t len = utf8_sequence_length(text, at);
        if (len == 0 || is_control(code_point(text, at, len)))
            out += REPLACEMENT;
        else
            out += text.substr(at, len);
        at += std::max<std::size_t>(len, 1);
    }
    return out;
}

std::string printable_lines(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (true) {
        const std::size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        if (eol != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        out += printable_text(line);
        if (eol == std::string_view::npos) return out;
        out += '\n';
        text.remove_prefix(eol + 1);
    }
}

}  // namespace zemro
