// Which face of the unit is on the bus over time. The unit is either running its application
// firmware (04D8:00CD), waiting in its bootloader (0416:3F00), or off the bus; never two at once.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zemro::simunit {

enum class Identity { none, app, boot };

const char* name_of(Identity who);  // "none", "app", "boot"
std::optional<Identity> identity_named(std::string_view name);

struct TimelineEntry {
    Identity who;
    double at;  // seconds since the state directory was first used
};

// "app@0,none@3,boot@5": each entry holds from its time until a later entry takes over. Entries
// that do not parse are reported on standard error and skipped.
std::vector<TimelineEntry> parse_timeline(std::string_view text);

// The identity on the bus `seconds` after first use: the latest entry that has started, or none
// before the first one.
Identity identity_at(const std::vector<TimelineEntry>& timeline, double seconds);

}  // namespace zemro::simunit
