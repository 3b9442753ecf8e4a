// The self-check over the version rules and the wording of the upgrade-mode steps. Runs without
// a unit, a network or a window.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zemro::app {

struct VersionRules {
    std::function<bool(std::string_view, std::string_view)> newer;
    std::function<bool(std::string_view, std::string_view)> same;
};

// The rules the updater ships with.
VersionRules shipped_rules();

// The self-check's output lines: one "FAIL ..." line per failed check, then "%d checks, %d failed".
std::vector<std::string> selftest_lines(const std::vector<std::string>& steps,
                                        const VersionRules& rules);

// Prints the lines for the shipped steps and rules to standard output; 1 when a check failed.
int selftest();

}  // namespace zemro::app
