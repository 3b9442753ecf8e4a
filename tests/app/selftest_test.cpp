/*
 * Runs the updater's self-check on the shipped tables and on broken ones, and compares the lines
 * it returns: one for each failed check, then a summary with both counts. selftest_lines gets the
 * steps and the version rules as arguments, so a test can spoil either without touching the
 * shipped data.
 */
#include "selftest.h"
#include "upgrade_steps.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

using zemro::app::selftest_lines;
using zemro::app::shipped_rules;
using zemro::update::UPGRADE_STEPS;
using Lines = std::vector<std::string>;

namespace {

// The count of 5 is part of the text, so this fits only a list that is one step short.
const std::string kRule1 =
    "FAIL the upgrade-mode sequence has 5 steps; it has to be the six-step one that takes BOTH "
    "leads out";
const std::string kRule6 =
    "FAIL the sequence says to reconnect power BEFORE holding the button, which is the way that "
    "does not work";
const std::string kRule8 =
    "FAIL the sequence says the USB cable stays connected. That wording stopped a real unit "
    "entering upgrade mode on 18 August 2026 and must not come back.";

// Changes a copy, so UPGRADE_STEPS stays whole for the other tests; index is not checked and must
// lie within the list.
std::vector<std::string> steps_with(std::size_t index, const std::string& text) {
    auto steps = UPGRADE_STEPS;
    steps[index] = text;
    return steps;
}

}  // namespace

TEST(Selftest, ShippedTablesPassWithOneSummaryLine) {
    EXPECT_EQ(selftest_lines(UPGRADE_STEPS, shipped_rules()), Lines{"23 checks, 0 failed"});
}

TEST(Selftest, ReportsExactlyTheBrokenWordingRule) {
    auto without_step5 = UPGRADE_STEPS;
    without_step5.erase(without_step5.begin() + 4);
    const struct {
        const char* name;
        std::vector<std::string> steps;
        // The whole result is compared, so each list may break one rule only. The reordered one
        // still has six steps and starts by unplugging, which leaves just the order wrong.
        Lines expected;
    } cases[] = {
        {"USB cable stays connected",
         steps_with(0, "Unplug the power lead; the USB cable stays connected."),
         {kRule8, "23 checks, 1 failed"}},
        {"step 5 missing", without_step5, {kRule1, "23 checks, 1 failed"}},
        {"reconnect before holding",
         {"Unplug the USB cable.", "Disconnect power.", "Reconnect power.",
          "Then press and hold the reset button on the back.", "Wait until the LED flashes red.",
          "Plug the USB cable back in."},
         {kRule6, "23 checks, 1 failed"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(selftest_lines(c.steps, shipped_rules()), c.expected) << c.name;
}

TEST(Selftest, SeveralFailuresArePrintedInOrderBeforeTheSummary) {
    // Version rules that compare the texts character by character, and a step list that says
    // the cable stays connected: the newer rows first, then the same rows, then the wording.
    zemro::app::VersionRules text_rules{
        [](std::string_view a, std::string_view b) { return a > b; },
        [](std::string_view a, std::string_view b) { return !a.empty() && a == b; }};
    // As text, "1.1.9" beats "1.1.13" because '9' is greater than '1' at the fifth character, so
    // both newer rows fail. The new first step breaks two wording rules at once: it unplugs
    // nothing and says the cable stays connected.
    auto lines =
        selftest_lines(steps_with(0, "Leave the cable in: it stays connected."), text_rules);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "FAIL newer('1.1.9', '1.1.13') = True, expected False");
    EXPECT_EQ(lines[1], "FAIL newer('1.1.13', '1.1.9') = False, expected True");
    // All lines but the last are failures, so the summary has to count size - 1.
    EXPECT_EQ(lines.back(), "23 checks, " + std::to_string(lines.size() - 1) + " failed");
    // The empty-text row is written as two quotes, and the same rows follow the newer rows.
    const auto same_row = std::find(lines.begin(), lines.end(),
                                    "FAIL same('1.1.13', 'V1.1.13') = False, expected True");
    // The iterators must point at real lines before their order is compared below, since a missing
    // line would give end().
    ASSERT_NE(same_row, lines.end());
    const auto rule2 = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("FAIL the sequence does not start by unplugging", 0) == 0;
    });
    const auto rule8 = std::find(lines.begin(), lines.end(), kRule8);
    ASSERT_NE(rule2, lines.end());
    ASSERT_NE(rule8, lines.end());
    EXPECT_LT(same_row, rule2);
    EXPECT_LT(rule2, rule8);
}

TEST(Selftest, ATooShortListAlwaysFails) {
    for (std::size_t n : {0u, 1u, 2u}) {
        std::vector<std::string> steps(UPGRADE_STEPS.begin(), UPGRADE_STEPS.begin() + n);
        auto lines = selftest_lines(steps, shipped_rules());
        EXPECT_NE(lines.back(), "23 checks, 0 failed") << n << " steps";
        // The shipped version rules add no failures, so the complaint about the length comes
        // first; how many others follow is left open.
        EXPECT_EQ(lines.front(),
                  "FAIL the upgrade-mode sequence has " + std::to_string(n) +
                      " steps; it has to be the six-step one that takes BOTH leads out");
    }
}
