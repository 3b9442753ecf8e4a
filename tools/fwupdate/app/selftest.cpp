/*
 * Checks a version comparison against two fixed tables and a list of steps against eight wording
 * rules, then turns the outcome into printable lines. Both kinds of check append to one shared
 * list of failures, so a failed check never hides a later one. The summary line is added last,
 * whatever happened, and the exit status is worked out from the number of lines alone.
 */
#include "selftest.h"

#include "text_helpers.h"
#include "upgrade_steps.h"
#include "version.h"

#include <iostream>

namespace zemro::app {

namespace {

struct Case {
    const char* first;
    const char* second;
    bool expected;
};

// Parts have to compare as numbers: 1.1.9 is older than 1.1.13, though it sorts after it as text.
// An empty text on either side must give false.
const Case kNewerCases[] = {
    {"1.1.14", "1.1.13", true},   {"1.1.13", "1.1.13", false},    {"1.1.9", "1.1.13", false},
    {"1.1.13", "1.1.9", true},    {"1.2", "1.1.13", true},        {"1.1.13", "1.2", false},
    {"1.1.13.1", "1.1.13", true}, {"1.1.13", "1.1.13.0", false},  {"", "1.1.13", false},
    {"1.1.13", "", false},        {"~version~", "1.1.13", false},
};

// Two empty texts must not count as the same version, and a leading V must not make a difference.
const Case kSameCases[] = {
    {"1.1.13", "1.1.13", true},
    {"1.1.13", "1.1.3", false},
    {"", "", false},
    {"1.1.13", "V1.1.13", true},
};

// Sizes both arrays in check_wording and enters the total, so it has to grow with them: a missing
// condition would read as false and fail with an empty text.
constexpr int kWordingRules = 8;

std::string py_bool(bool b) { return b ? "True" : "False"; }

bool contains(const std::string& text, std::string_view phrase) {
    return text.find(phrase) != std::string::npos;
}

void check_table(const char* name, const Case* cases, std::size_t count,
                 const std::function<bool(std::string_view, std::string_view)>& rule,
                 std::vector<std::string>& failures) {
    for (std::size_t i = 0; i < count; ++i) {
        const Case& c = cases[i];
        bool got = rule(c.first, c.second);
        if (got != c.expected)
            failures.push_back(std::string(name) + "('" + c.first + "', '" + c.second +
                               "') = " + py_bool(got) + ", expected " + py_bool(c.expected));
    }
}

// The steps are joined with spaces and lowered, so a phrase matches in any case, even across two
// steps. An empty list fails seven rules; only the last, which forbids a phrase, passes.
void check_wording(const std::vector<std::string>& steps, std::vector<std::string>& failures) {
    std::string joined;
    for (std::size_t i = 0; i < steps.size(); ++i) joined += (i ? " " : "") + steps[i];
    joined = lower_ascii(joined);
    // Both searches give the first match, so rule 6 compares where each phrase first appears.
    const auto hold = joined.find("hold");
    const auto reconnect = joined.find("reconnect power");

    // All conditions are evaluated before any is recorded. A list too short for rules 2 and 3,
    // or without either phrase of rule 6, fails those rules.
    const bool holds[kWordingRules] = {
        steps.size() == 6,
        steps.size() > 0 && contains(lower_ascii(steps[0]), "usb"),
        steps.size() > 1 && contains(lower_ascii(steps[1]), "power"),
        contains(joined, "hold") && contains(joined, "reset button"),
        contains(joined, "on the back"),
        hold != std::string::npos && reconnect != std::string::npos && hold < reconnect,
        contains(joined, "flashes red"),
        !contains(joined, "stays connected"),
    };
    // Paired with `holds` by index: an entry moved in one array has to move in the other.
    const std::string texts[kWordingRules] = {
        "the upgrade-mode sequence has " + std::to_string(steps.size()) +
            " steps; it has to be the six-step one that takes BOTH leads out",
        "the sequence does not start by unplugging the USB cable - the cable powers the unit, so "
        "leaving it in means it never power cycles",
        "step 2 does not disconnect power",
        "the sequence never says to hold the reset button",
        "the sequence does not say where the reset button is",
        "the sequence says to reconnect power BEFORE holding the button, which is the way that "
        "does not work",
        "the sequence does not name the flashing red LED, which is the only signal that the unit "
        "is ready",
        "the sequence says the USB cable stays connected. That wording stopped a real unit "
        "entering upgrade mode on 18 August 2026 and must not come back.",
    };
    for (int i = 0; i < kWordingRules; ++i)
        if (!holds[i]) failures.push_back(texts[i]);
}

}  // namespace

VersionRules shipped_rules() { return {update::newer, update::same}; }

std::vector<std::string> selftest_lines(const std::vector<std::string>& steps,
                                        const VersionRules& rules) {
    std::vector<std::string> failures;
    check_table("newer", kNewerCases, std::size(kNewerCases), rules.newer, failures);
    check_table("same", kSameCases, std::size(kSameCases), rules.same, failures);
    check_wording(steps, failures);

    std::vector<std::string> lines;
    for (const auto& f : failures) lines.push_back("FAIL " + f);
    // Counts the checks made, not those passed: 11 + 4 + 8 = 23, so a clean run ends with "23
    // checks, 0 failed".
    const std::size_t checks = std::size(kNewerCases) + std::size(kSameCases) + kWordingRules;
    lines.push_back(std::to_string(checks) + " checks, " + std::to_string(failures.size()) +
                    " failed");
    return lines;
}

int selftest() {
    const auto lines = selftest_lines(update::UPGRADE_STEPS, shipped_rules());
    for (const auto& line : lines) std::cout << line << '\n';
    std::cout.flush();
    // The summary is always there, so a second line means at least one failure.
    return lines.size() > 1 ? 1 : 0;
}

}  // namespace zemro::app
