// Reading the update manifest: decoding, the `firmware` entry, empty values, text forms, sizes,
// and the digests a download is compared with.
#include "manifest.h"
#include "sha256.h"
#include "utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zemro::update;
using zemro::sha256_hex;

namespace {

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(ParseManifest, AcceptsUtf8JsonAndRejectsBomBadBytesAndNonJson) {
    const json m = parse_manifest(bytes(R"({"firmware":{"version":"1.1.13","file":"caf\u00e9"}})"
                                        "\n"));
    EXPECT_EQ(m["firmware"]["version"], "1.1.13");
    EXPECT_EQ(parse_manifest(bytes("{\"v\":\"caf\xC3\xA9\"}"))["v"], "caf\xC3\xA9");

    // The JSON reader alone would accept this one by skipping the mark.
    EXPECT_THROW(parse_manifest(bytes("\xEF\xBB\xBF{\"firmware\":{}}")), std::runtime_error);
    EXPECT_THROW(parse_manifest(bytes("{\"v\":\"caf\xE9\"}")), std::runtime_error);
    EXPECT_THROW(parse_manifest(bytes("")), std::runtime_error);
    EXPECT_THROW(parse_manifest(bytes("{\"firmware\":{\"version\":\"1.1")), std::runtime_error);
}

// `levels` nested arrays or objects around the number 1.
std::string nested(int levels, bool objects = false) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += objects ? "{\"a\":" : "[";
    text += "1";
    for (int i = 0; i < levels; ++i) text += objects ? "}" : "]";
    return text;
}

TEST(ParseManifest, RefusesNestingDeeperThan64Levels) {
    const std::string refusal = "The manifest is nested more than 64 levels deep.";
    auto refused = [&](const std::string& text) {
        try {
            parse_manifest(bytes(text));
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), refusal);
            return true;
        }
        return false;
    };
    for (bool objects : {false, true}) {
        SCOPED_TRACE(objects ? "objects" : "arrays");
        EXPECT_FALSE(refused(nested(64, objects)));
        EXPECT_TRUE(refused(nested(65, objects)));
    }
    // A release whose file name is 62 arrays deep is 64 levels in all, with the manifest and its
    // `firmware` object; it reads, and copies and prints as usual.
    const json m =
        parse_manifest(bytes(R"({"firmware":{"version":"1.2.0","file":)" + nested(62) + "}}"));
    EXPECT_EQ(m["firmware"]["version"], "1.2.0");
    EXPECT_EQ(text_of(m["firmware"]["file"]), nested(62));
    EXPECT_TRUE(refused(R"({"firmware":{"version":"1.2.0","file":)" + nested(63) + "}}"));
    // 200 KB of brackets, far under the size limit, which would overflow a stack when copied.
    EXPECT_TRUE(refused(R"({"firmware":{"version":"1.2.0","file":)" + nested(100000) + "}}"));
}

TEST(FirmwareOf, EmptyValuesListNoReleaseOtherKindsFail) {
    EXPECT_EQ(firmware_of(json::parse(R"({"firmware":{"version":"2"}})")),
              json::parse(R"({"version":"2"})"));
    for (const char* none :
         {R"({})", R"({"firmware":null})", R"({"firmware":false})", R"({"firmware":0})",
          R"({"firmware":""})", R"({"firmware":[]})", R"({"firmware":{}})", R"({"firmware":0.0})"})
        EXPECT_EQ(firmware_of(json::parse(none)), json::object()) << none;
    for (const char* bad :
         {R"({"firmware":"1.1.13"})", R"({"firmware":[1]})", R"({"firmware":true})",
          R"({"firmware":3})", R"([])", R"("x")", R"(null)"})
        EXPECT_THROW(firmware_of(json::parse(bad)), std::runtime_error) << bad;
}

TEST(ManifestValues, TextFormsOfEachKey) {
    const json fw = json::parse(R"({
        "version": "1.1.13", "file": "zemro-1.1.13.bin", "size": 208660,
        "sha256": "ABCDEF", "checksum": "1F1D", "url": "https://h/f.bin",
        "two": 2, "half": 1.5, "whole_float": 2.0, "zero_string": "0", "zero": 0,
        "nothing": null, "no": false, "list": [], "flag": true})");
    EXPECT_EQ(text_at(fw, "version"), "1.1.13");
    EXPECT_EQ(text_at(fw, "two"), "2");
    EXPECT_EQ(text_at(fw, "half"), "1.5");
    EXPECT_EQ(text_at(fw, "whole_float"), "2");
    EXPECT_EQ(text_at(fw, "zero_string"), "0");  // "0" is a value; 0 is not
    for (const char* empty : {"zero", "nothing", "no", "list", "absent"})
        EXPECT_EQ(text_at(fw, empty), "") << empty;
    EXPECT_EQ(text_at(fw, "flag"), "true");

    EXPECT_EQ(lower_text_at(fw, "sha256"), "abcdef");
    EXPECT_EQ(lower_text_at(fw, "checksum"), "1f1d");
    EXPECT_EQ(lower_text_at(fw, "zero"), "");

    // The log line shows "?" only for an absent key; a present empty value is shown as it is.
    EXPECT_EQ(shown_at(fw, "file"), "zemro-1.1.13.bin");
    EXPECT_EQ(shown_at(fw, "size"), "208660");
    EXPECT_EQ(shown_at(fw, "absent"), "?");
    EXPECT_EQ(shown_at(fw, "zero"), "0");
}

TEST(ManifestValues, EmptyValues) {
    for (const char* v : {"null", "false", "0", "0.0", "-0.0", "\"\"", "[]", "{}"})
        EXPECT_TRUE(is_empty_value(json::parse(v))) << v;
    for (const char* v : {"true", "1", "-1", "0.5", "\"0\"", "\" \"", "[0]", "{\"a\":0}"})
        EXPECT_FALSE(is_empty_value(json::parse(v))) << v;
}

TEST(ManifestValues, SizeAsWholeNumber) {
    struct Case {
        const char* json_text;
        std::optional<std::int64_t> size;
    };
    const Case cases[] = {
        {"208660", 208660},
        {"208660.9", 208660},  // a fraction is cut off
        {"\"208660\"", 208660},
        {"\" \\t208660\\n \"", 208660},
        {"\"0\"", 0},
        {"\"+5\"", 5},
        {"\"2.5\"", std::nullopt},
        {"\"0x10\"", std::nullopt},
        {"\"12 34\"", std::nullopt},
        {"\"\"", std::nullopt},
        {"\"  \"", std::nullopt},
        {"\"99999999999999999999\"", std::nullopt},
        {"1e300", std::nullopt},
        {"true", std::nullopt},
        {"[208660]", std::nullopt},
        {"{}", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(whole_number(json::parse(c.json_text)), c.size) << c.json_text;
}

TEST(Sha256, KnownDigests) {
    EXPECT_EQ(sha256_hex(bytes("")),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256_hex(bytes("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    const std::vector<std::uint8_t> million(1000000, 'a');
    EXPECT_EQ(sha256_hex(million),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Utf8, FirstInvalidByte) {
    struct Case {
        std::string text;
        std::optional<std::size_t> bad;
    };
    const Case cases[] = {
        {"plain", std::nullopt},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5", std::nullopt},
        {"\xEF\xBB\xBF", std::nullopt},  // a BOM is valid UTF-8; the manifest refuses it itself
        {"ab\xE9", 2},                   // Latin-1
        {"\xC0\xAF", 0},                 // overlong
        {"\xE0\x80\xAF", 0},             // overlong
        {"\xED\xA0\x80", 0},             // surrogate
        {"\xF4\x90\x80\x80", 0},         // above U+10FFFF
        {"x\xE2\x82", 1},                // cut short
        {"\x80", 0},                     // stray continuation
        {"\xFF", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(first_invalid_utf8(c.text), c.bad) << c.text;
}

}  // namespace
