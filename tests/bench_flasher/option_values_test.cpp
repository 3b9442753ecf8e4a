/*
 * Checks how option text becomes a number, through read_usb_id for 16-bit ids and
 * read_expected_checksum for hexadecimal checksums. Accepted text is compared with its value, or
 * with nullopt where it stands for none, and refused text must throw std::runtime_error.
 */
#include "flasher_options.h"

#include <gtest/gtest.h>

#include <stdexcept>

using zemro::bench_flasher::read_expected_checksum;
using zemro::bench_flasher::read_usb_id;

namespace {

struct IdCase {
    const char* text;
    std::optional<std::uint16_t> value;
};

TEST(UsbIdValues, BaseFollowsThePrefixAndZeroMeansTheDefault) {
    // Four spellings give one number: octal 2026 is 2*512 + 2*8 + 6 = 1046, which is 0x0416.
    const IdCase cases[] = {
        {"0x0416", 0x0416},  {"0X3f00", 0x3F00},    {"1046", 0x0416},
        {"0o2026", 0x0416},  {"0O2026", 0x0416},    {"0b10000010110", 0x0416},
        {"0B1", 1},          {"65535", 0xFFFF},     {"", std::nullopt},
        {"0", std::nullopt}, {"000", std::nullopt}, {"0x0", std::nullopt},
    };
    for (const IdCase& c : cases) EXPECT_EQ(read_usb_id("--vid", c.text), c.value) << c.text;
}

TEST(UsbIdValues, AnythingElseIsRefusedWithASentenceNamingTheOption) {
    // A leading zero without a base letter is refused in 0416, though 000 above counts as zero;
    // 65536 is one past 16 bits.
    for (const char* text : {"0416", "00416", "0x", "0b2", "0o8", "abc", "-1", "+1046", " 1046",
                             "1046 ", "0x10000", "65536", "0x0416h", "1.5"}) {
        try {
            read_usb_id("--pid", text);
            ADD_FAILURE() << "accepted " << text;
        } catch (const std::runtime_error& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("--pid"), std::string::npos) << message;
            EXPECT_NE(message.find(std::string("\"") + text + "\""), std::string::npos) << message;
            EXPECT_EQ(message.back(), '.') << message;
        }
    }
}

TEST(ExpectedChecksumValues, HexadecimalInEitherCaseWithOrWithoutPrefix) {
    // Digits are hexadecimal even without a prefix, so the leading zero of 01f1d does no harm
    // here.
    for (const char* text : {"1f1d", "1F1D", "0x1f1d", "0X1F1D", "01f1d"})
        EXPECT_EQ(read_expected_checksum(text), 0x1f1du) << text;
    EXPECT_EQ(read_expected_checksum(""), std::nullopt);
    for (const char* text : {"0x", "xyz", "1f 1d", "-1", "1f1g", "#1f1d"})
        EXPECT_THROW(read_expected_checksum(text), std::runtime_error) << text;
}

}  // namespace
