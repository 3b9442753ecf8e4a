// The bench flasher's number values on any text: a USB id is read in the base its prefix names and
// fits 16 bits, an expected checksum is hexadecimal in either case, a count of attempts is a
// decimal number of 1 or more; everything else is refused with a sentence naming the option.
#include "flasher_options.h"
#include "fuzz_check.h"

#include <bitset>
#include <cstdio>
#include <stdexcept>

using namespace zemro::bench_flasher;
using zemro::fuzz::check;

namespace {

std::optional<std::uint16_t> usb_id(const std::string& text) { return read_usb_id("--vid", text); }

// The digits after a 0x, 0o or 0b prefix, or the whole text.
std::string digits_of(const std::string& id) {
    const bool prefixed = id.size() >= 2 && id[0] == '0' &&
                          std::string_view("xXoObB").find(id[1]) != std::string_view::npos;
    return prefixed ? id.substr(2) : id;
}

std::string printed(const char* format, unsigned value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string binary(unsigned value) {
    std::string bits = std::bitset<16>(value).to_string();
    return "0b" + bits.substr(std::min(bits.find('1'), bits.size() - 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zemro::fuzz::Input in(data, size);
    const std::string id(in.until('\n'));
    const std::string sum(in.rest());

    std::optional<std::uint16_t> value;
    bool refused = false;
    try {
        value = read_usb_id("--vid", id);
    } catch (const std::runtime_error& e) {
        refused = true;
        check(std::string(e.what()).find("--vid") != std::string::npos,
              "a refusal names the option", e.what());
    }
    if (!refused) {
        const std::string digits = digits_of(id);
        if (!value)
            check(id.empty() ||
                      (!digits.empty() && digits.find_first_not_of('0') == std::string::npos),
                  "only an empty value or zero gives no id", id);
        if (value) {
            // The same number in every form reads the same.
            for (const std::string& form :
                 {printed("%u", *value), printed("0x%x", *value), printed("0X%X", *value),
                  printed("0o%o", *value), binary(*value)})
                check(usb_id(form) == value, "an id reads the same in every base", form);
            if (digits == id)
                check(id == printed("%u", *value),
                      "a decimal id is its digits alone, without a leading zero", id);
        }
    }

    try {
        if (const auto expected = read_expected_checksum(sum)) {
            check(read_expected_checksum(printed("%x", *expected)) == expected &&
                      read_expected_checksum(printed("0x%X", *expected)) == expected,
                  "a checksum reads the same in either case, with or without 0x", sum);
        } else {
            check(sum.empty(), "only an empty checksum gives no value", sum);
        }
    } catch (const std::runtime_error& e) {
        check(std::string(e.what()).size() > 1, "a refused checksum says why", sum);
    }

    // The same text as a count of attempts, as --watch --count takes it.
    try {
        if (const auto count = read_count(id)) {
            check(*count >= 1, "a count is 1 or more", id);
            check(id.find_first_not_of("0123456789") == std::string::npos,
                  "a count is decimal digits alone", id);
        } else {
            check(id.empty(), "only an empty count gives no value", id);
        }
    } catch (const std::runtime_error& e) {
        check(std::string(e.what()).find("--count") != std::string::npos,
              "a refused count names the option", e.what());
    }
    return 0;
}
