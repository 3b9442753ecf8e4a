// The table that ends a bench run: one row per unit with its path, device id, bootloader version,
// how it ended ("written", "dry run", or the failure's own message) and its seconds. A watch's
// table numbers its attempts and says how far a failed write got.
#pragma once

#include "bench_run.h"

#include <string>
#include <vector>

namespace zemro::bench_flasher {

struct TableStyle {
    bool numbered = false;  // a first column "#" with each attempt's number
    bool how_far = false;   // a failed write's result says how far it got
};

// The table as lines of text, each ending in a line break, the heading first. Columns are as wide
// as their widest cell; a value the unit never said is "-".
std::string bench_table(const std::vector<UnitStatus>& units, TableStyle style = {});

}  // namespace zemro::bench_flasher
