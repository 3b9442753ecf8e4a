// Which bootloaders on the bus a watch takes. A unit is written once each time it appears: from
// the moment an attempt is taken on it until it has left the bus, it is not taken again, so a unit
// that failed and stays in upgrade mode is never written in a loop, and one that leaves and comes
// back (the next unit of a line in the same place, or the same one put into upgrade mode again)
// is taken again. Whether a unit is there is told by listing the bus again and again, by path.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace zemro::bench_flasher {

class Appearances {
public:
    struct Changes {
        std::vector<std::string> arrived;  // listed, and not taken since it last left
        std::vector<std::string> left;     // taken, ended, and no longer listed
    };

    // The paths listed now, in the bus's order, against what was taken.
    Changes look(const std::vector<std::string>& listed);
    // An attempt began on the unit at `path`.
    void taken(const std::string& path);
    // The attempt on the unit at `path` ended. True when the unit was found gone meanwhile,
    // which counts as its leaving: listed again, it is a new arrival.
    bool ended(const std::string& path);

private:
    struct Taken {
        bool running = true;
        bool gone = false;  // not listed since its attempt began
    };
    std::map<std::string, Taken> taken_;
};

}  // namespace zemro::bench_flasher
