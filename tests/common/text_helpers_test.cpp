#include "text_helpers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using zemro::lower_ascii;
using zemro::printf_text;
using zemro::trim;
using zemro::trim_end;
using zemro::utf8_prefix;

TEST(PrintfText, FormatsLikePrintfWithoutAnyLengthLimit) {
    EXPECT_EQ(printf_text("%04x", 0xbeefu), "beef");
    EXPECT_EQ(printf_text("%04x:%04x", 0x0416u, 0x3fu), "0416:003f");
    EXPECT_EQ(printf_text("device id 0x%08X, bootloader 0x%02X", 0x2140u, 0xd7u),
              "device id 0x00002140, bootloader 0xD7");
    EXPECT_EQ(printf_text("written in %.1f s", 12.34), "written in 12.3 s");
    EXPECT_EQ(printf_text("%zu bytes", static_cast<std::size_t>(208660)), "208660 bytes");
    EXPECT_EQ(printf_text("%s", ""), "");
    EXPECT_EQ(printf_text("100%%"), "100%");

    // Longer than any fixed buffer the callers had: nothing is cut, and the value after a long
    // one still arrives.
    const std::string long_text(5000, 'x');
    EXPECT_EQ(printf_text("%d.  %s|%d", 3, long_text.c_str(), 7), "3.  " + long_text + "|7");
    EXPECT_EQ(printf_text("%.1f", 1e300).size(), 303u);
}

TEST(LowerAscii, LowersOnlyAToZ) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"HTTPS://Example.COM/", "https://example.com/"},
        {"Firmware-V1.1.17.BIN", "firmware-v1.1.17.bin"},
        {"@[`{ 09", "@[`{ 09"},            // the neighbours of A-Z and a-z stay
        {"\xC3\x84RGER", "\xC3\x84rger"},  // UTF-8 bytes stay whatever the locale
        {"\xC4\xB0", "\xC4\xB0"},
    };
    for (const auto& c : cases) EXPECT_EQ(lower_ascii(c.in), c.out) << c.in;
}

TEST(Trim, RemovesAsciiWhiteSpaceAtTheEndsOnly) {
    const struct {
        const char* in;
        const char* both;
        const char* end;
    } cases[] = {
        {"", "", ""},
        {" \t\n\r\f\v", "", ""},
        {"1.1.17", "1.1.17", "1.1.17"},
        {" \t 42 \r\n", "42", " \t 42"},
        {"a b\tc", "a b\tc", "a b\tc"},  // white space inside stays
        {"\v\f x \f\v", "x", "\v\f x"},
        // A no-break space is not ASCII white space.
        {"\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trim(c.in), c.both) << '"' << c.in << '"';
        EXPECT_EQ(trim_end(c.in), c.end) << '"' << c.in << '"';
    }
}

// Bytes that belong to no well-formed sequence count one character each, so a damaged text is
// cut as it is shown: each such byte stands for one replacement sign.
TEST(Utf8Prefix, TakesWholeCharactersAndCountsEachStrayByteAsOne) {
    const struct {
        const char* text;
        std::size_t characters;
        const char* prefix;
    } cases[] = {
        {"", 3, ""},
        {"abc", 0, ""},
        {"abc", 5, "abc"},
        {"J\xC3\xBCrgen", 2, "J\xC3\xBC"},
        {"\xE2\x82\xAC\xF0\x9F\x98\x80x", 2, "\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"\xC3\xBC\xC3", 2, "\xC3\xBC\xC3"},           // a sequence the text cuts short
        {"\x80\x80z", 2, "\x80\x80"},                  // stray continuation bytes
        {"\xC3(x", 1, "\xC3"},                         // a lead byte without its continuation
        {"\xC0\xAFz", 2, "\xC0\xAF"},                  // an overlong slash is two stray bytes
        {"\xED\xA0\x80z", 3, "\xED\xA0\x80"},          // a surrogate is three
        {"\xF4\x90\x80\x80z", 4, "\xF4\x90\x80\x80"},  // beyond U+10FFFF, four
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf8_prefix(c.text, c.characters), c.prefix) << '"' << c.text << '"';
}

// A device's own name reaches the terminal without a character that could move the cursor, clear
// the screen, start a new line or turn the text around; letters of any script stay.
TEST(PrintableText, ReplacesControlCharactersAndBrokenBytesOnly) {
    const char* const R = "\xEF\xBF\xBD";  // U+FFFD
    const struct {
        const char* text;
        std::string shown;
    } cases[] = {
        {"ZEMRO DSP", "ZEMRO DSP"},
        {"J\xC3\xBCrgen \xE2\x82\xAC \xF0\x9F\x98\x80",
         "J\xC3\xBCrgen \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"a\x1b[2Jb", std::string("a") + R + "[2Jb"},  // escape
        {"line\r\nnext\ttab", std::string("line") + R + R + "next" + R + "tab"},
        {"del\x7f", std::string("del") + R},
        {"csi\xC2\x9B"
         "2J",
         std::string("csi") + R + "2J"},                      // C1 control U+009B
        {"\xE2\x80\xAEtxt.exe", std::string(R) + "txt.exe"},  // right-to-left override
        {"sep\xE2\x80\xA8", std::string("sep") + R},          // line separator
        {"\xC3(", std::string(R) + "("},                      // a broken sequence
    };
    for (const auto& c : cases)
        EXPECT_EQ(zemro::printable_text(c.text), c.shown) << '"' << c.text << '"';
}

// A failure of several lines keeps its lines; whatever else could move the cursor goes.
TEST(PrintableText, LinesKeepTheirBreaks) {
    const std::string R = "\xEF\xBF\xBD";
    EXPECT_EQ(zemro::printable_lines("first \x1b[1A\nsecond\r\n\nlast\r"),
              "first " + R + "[1A\nsecond\n\nlast" + R);
    EXPECT_EQ(zemro::printable_lines(""), "");
    EXPECT_EQ(zemro::printable_lines("\n"), "\n");
}

}  // namespace
