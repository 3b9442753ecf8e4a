/*
 * Turns a written timeline into entries and answers which identity holds at a given second.
 * Parsing drops bad entries one by one and keeps the rest in the order written. The lookup scans
 * the whole list, so entries need not be sorted by time.
 */
#include "timeline.h"

#include "text.h"

#include <cstdio>
#include <cstdlib>

namespace zemro::simunit {

const char* name_of(Identity who) {
    switch (who) {
        case Identity::app: return "app";
        case Identity::boot: return "boot";
        case Identity::none: break;
    }
    return "none";
}

std::optional<Identity> identity_named(std::string_view name) {
    if (name == "app") return Identity::app;
    if (name == "boot") return Identity::boot;
    if (name == "none") return Identity::none;
    return std::nullopt;
}

std::vector<TimelineEntry> parse_timeline(std::string_view text) {
    std::vector<TimelineEntry> out;
    for (const std::string& raw : split(text, ',')) {
        std::string_view entry = trim(raw);
        if (entry.empty()) continue;
        std::size_t at = entry.find('@');
        auto who = identity_named(trim(entry.substr(0, at)));
        // Stays negative when the "@" or a usable number is absent, which is what gets the entry
        // rejected below.
        double seconds = -1;
        if (at != std::string_view::npos) {
            std::string number(trim(entry.substr(at + 1)));
            char* end = nullptr;
            seconds = std::strtod(number.c_str(), &end);
            // An empty number needs its own test, because strtod then stops at the terminator just
            // as it does after a full parse.
            if (number.empty() || *end != '\0') seconds = -1;
        }
        if (!who || seconds < 0) {
            std::fprintf(stderr, "simulated unit: ignoring the timeline entry \"%.*s\".\n",
                         static_cast<int>(entry.size()), entry.data());
            continue;
        }
        out.push_back({*who, seconds});
    }
    return out;
}

Identity identity_at(const std::vector<TimelineEntry>& timeline, double seconds) {
    Identity who = Identity::none;
    double latest = -1;
    for (const TimelineEntry& e : timeline) {
        // With "app@0,none@3,boot@5", second 4 gives none. On equal times the entry written later
        // wins, because of the >=.
        if (e.at <= seconds && e.at >= latest) {
            who = e.who;
            latest = e.at;
        }
    }
    return who;
}

}  // namespace zemro::simunit
