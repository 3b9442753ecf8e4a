/*
 * Checks how version text is read and compared, with tables of cases run through parts(), newer()
 * and same(). The first table fixes the number strings that parts() takes from a text. The second
 * compares pairs in both orders, including texts without a number, which are neither newer nor the
 * same, not even two empty ones.
 */
#include "version.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using zemro::update::newer;
using zemro::update::parts;
using zemro::update::same;
using zemro::update::Version;

// Reading starts at the first digit and ends where no digit follows a dot, so "1..2" gives only
// "1" and "Build 7 of 1.1.13" gives "7". Leading zeros are dropped but a zero itself stays:
// "000.007" becomes "0" and "7".
TEST(VersionParts, ReadsTheFirstRunOfDottedNumbers) {
    const struct {
        const char* text;
        Version expected;
    } cases[] = {
        {"1.1.13", {"1", "1", "13"}},
        {"V1.1.13", {"1", "1", "13"}},
        {"1.1.13.0", {"1", "1", "13", "0"}},
        {"1.2", {"1", "2"}},
        {"10.0.0.1", {"10", "0", "0", "1"}},
        {"1.01", {"1", "1"}},
        {"1.2.", {"1", "2"}},
        {"1..2", {"1"}},
        {"1.2.3-beta4", {"1", "2", "3"}},
        {"Build 7 of 1.1.13", {"7"}},
        {"~version~", {}},
        {"", {}},
        {"0", {"0"}},
        {"000.007", {"0", "7"}},
        // Only the digits 0-9 count: Arabic-Indic digits are not a version.
        {"\xd9\xa1.\xd9\xa2", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parts(c.text), c.expected) << '"' << c.text << '"';
}

TEST(VersionCompare, ComparesAsNumbersNeverAsText) {
    const struct {
        const char* first;
        const char* second;
        bool first_newer;
        bool second_newer;
        bool same;
    } cases[] = {
        {"1.1.14", "1.1.13", true, false, false},
        {"1.1.9", "1.1.13", false, true, false},
        {"1.2", "1.1.13", true, false, false},
        {"1.1.13.1", "1.1.13", true, false, false},
        {"1.1.13", "1.1.13.0", false, false, false},
        {"V1.1.13", "1.1.13", false, false, true},
        {"1.01", "1.1", false, false, true},
        {"1.1.13", "1.1.3", true, false, false},
        {"", "1.1.13", false, false, false},
        {"~version~", "1.1.13", false, false, false},
        {"", "", false, false, false},
        {"0.1", "0", true, false, false},
        {"Build 7 of 1.1.13", "1.1.13", true, false, false},
        // Components longer than any machine integer still compare by value.
        {"99999999999999999999.1", "99999999999999999999", true, false, false},
        {"100000000000000000000", "99999999999999999999", true, false, false},
        {"18446744073709551617", "18446744073709551616", true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " vs " + c.second);
        EXPECT_EQ(newer(c.first, c.second), c.first_newer);
        EXPECT_EQ(newer(c.second, c.first), c.second_newer);
        EXPECT_EQ(same(c.first, c.second), c.same);
        EXPECT_EQ(same(c.second, c.first), c.same);
    }
}
