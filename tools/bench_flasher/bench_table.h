// The table that ends a bench run: one row per unit with its path, device id, bootloader version,
// how it ended ("written", "dry run", or the failure's own message) and its seconds.
#pragma once

#include "bench_run.h"

#include <string>
#include <vector>

namespace zemro::bench_flasher {

// The table as lines of text, each ending in a line break, the heading first. Columns are as wide
// as their widest cell; a value the unit never said is "-".
std::string bench_table(const std::vector<UnitStatus>& units);

// The first line of a message, for a cell or a line that holds only one.
std::string first_line(const std::string& text);

}  // namespace zemro::bench_flasher
