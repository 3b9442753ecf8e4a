/*
 * Compares each new listing of paths with the taken ones to tell which arrived and which left. An
 * untaken path is reported as arrived on every look until taken() is called for it, and ended()
 * settles an attempt.
 */
#include "appearances.h"

#include <algorithm>

namespace zemro::bench_flasher {

Appearances::Changes Appearances::look(const std::vector<std::string>& listed) {
    Changes changes;
    const auto is_listed = [&listed](const std::string& path) {
        return std::find(listed.begin(), listed.end(), path) != listed.end();
    };
    for (auto it = taken_.begin(); it != taken_.end();) {
        if (is_listed(it->first)) {
            // A gone mark is not cleared if the path is listed again: ended() then erases the
            // entry, and the next look reports the path as arrived.
            ++it;
        } else if (it->second.running) {
            // Still being written, or what is left of that: its end counts as its leaving.
            it->second.gone = true;
            ++it;
        } else {
            changes.left.push_back(it->first);
            it = taken_.erase(it);
        }
    }
    // A path listed twice arrives once.
    for (const std::string& path : listed)
        if (!taken_.contains(path) && std::find(changes.arrived.begin(), changes.arrived.end(),
                                                path) == changes.arrived.end())
            changes.arrived.push_back(path);
    return changes;
}

void Appearances::taken(const std::string& path) { taken_[path] = Taken{}; }

bool Appearances::ended(const std::string& path) {
    const auto it = taken_.find(path);
    if (it == taken_.end()) return false;
    if (!it->second.gone) {
        it->second.running = false;
        return false;
    }
    taken_.erase(it);
    return true;
}

}  // namespace zemro::bench_flasher
