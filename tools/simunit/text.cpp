/*
 * Turns text into other forms for the simulated unit: UTF-8 into wide strings, digits into
 * numbers, and one string into fields. Both number parsers trim first, then differ only in how
 * they pick the base before handing over to one shared digit loop. Bad numbers come back as
 * nullopt, while bad UTF-8 yields U+FFFD and decoding carries on.
 */
#include "text.h"

#include <vector>

namespace zemro::simunit {

std::wstring widen(std::string_view utf8) {
    std::wstring out;
    for (std::size_t i = 0; i < utf8.size();) {
        auto c = static_cast<unsigned char>(utf8[i]);
        // The lead byte tells how many continuation bytes follow: 0xE2 gives 2, so its low 4 bits
        // start the code and each later byte adds 6.
        std::size_t extra = c < 0x80 ? 0 : c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        std::uint32_t code = extra == 0   ? c
                             : extra == 1 ? (c & 0x1Fu)
                             : extra == 2 ? (c & 0x0Fu)
                                          : (c & 0x07u);
        if (c >= 0x80 && extra == 0) code = 0xFFFD;  // a stray continuation byte
        ++i;
        for (std::size_t k = 0; k < extra; ++k, ++i) {
            // The offending byte is not consumed, so the outer loop decodes it afresh: E2 41 gives
            // U+FFFD, then "A".
            if (i >= utf8.size() || (static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) {
                code = 0xFFFD;
                break;
            }
            code = (code << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3Fu);
        }
        if constexpr (sizeof(wchar_t) == 2) {
            // UTF-16 (Windows): characters beyond the first 65536 as a surrogate pair.
            if (code >= 0x10000) {
                // U+1F600 leaves 0xF600 after the subtraction, which splits into D83D and DE00.
                out += static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10));
                code = 0xDC00 + ((code - 0x10000) & 0x3FF);
            }
        }
        out += static_cast<wchar_t>(code);
    }
    return out;
}

namespace {

std::optional<std::uint64_t> parse_digits(std::string_view text, unsigned base) {
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char ch : text) {
        unsigned digit;
        if (ch >= '0' && ch <= '9')
            digit = static_cast<unsigned>(ch - '0');
        else if (base == 16 && ch >= 'a' && ch <= 'f')
            digit = static_cast<unsigned>(ch - 'a' + 10);
        else if (base == 16 && ch >= 'A' && ch <= 'F')
            digit = static_cast<unsigned>(ch - 'A' + 10);
        else
            return std::nullopt;
        // Tests before multiplying, since unsigned overflow would wrap silently: in decimal,
        // 1844674407370955161 may take a final 5 but not a 6.
        if (value > (UINT64_MAX - digit) / base) return std::nullopt;
        value = value * base + digit;
    }
    return value;
}

bool strip_0x(std::string_view& text) {
    // A bare "0x" keeps its prefix, so parse_digits then refuses it at the "x".
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        return true;
    }
    return false;
}

}  // namespace

std::optional<std::uint64_t> parse_number(std::string_view text) {
    text = trim(text);
    return strip_0x(text) ? parse_digits(text, 16) : parse_digits(text, 10);
}

std::optional<std::uint64_t> parse_hex(std::string_view text) {
    text = trim(text);
    strip_0x(text);
    return parse_digits(text, 16);
}

std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> out;
    std::size_t from = 0;
    // "a,,b" gives three fields, and empty text gives one empty field, so the result is never
    // empty.
    for (;;) {
        std::size_t at = text.find(separator, from);
        out.emplace_back(text.substr(from, at == std::string_view::npos ? text.npos : at - from));
        if (at == std::string_view::npos) return out;
        from = at + 1;
    }
}

}  // namespace zemro::simunit
