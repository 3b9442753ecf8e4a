// zemro-isp --all: the same write on every bootloader on the bus at once, each unit on a thread
// of its own, with one console line per unit and a table at the end.
#pragma once

#include "bench_setup.h"

namespace zemro::bench_flasher {

// Finds every bootloader and runs the sequence on each, each attempt in the record as it ends.
// Returns 0 when every unit succeeded, 1 when any failed (each failure on `err`) or a line of the
// record could not be written. With no bootloader at all it fails as a single unit
// does: the listing of the bus on `out`, then the recovery text's ISPError.
int write_all_units(const BenchSetup& run);

}  // namespace zemro::bench_flasher
