// zemro-isp --all: the same write on every bootloader on the bus at once, each unit on a thread
// of its own, with one console line per unit and a table at the end.
#pragma once

#include "bench_console.h"
#include "hid_library.h"
#include "isp.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>

namespace zemro::bench_flasher {

// An image that was read, summed and checked once, and where the run shows what it does.
struct AllUnitsRun {
    std::ostream& out;
    std::ostream& err;
    const hid::Api* hid;  // null when the HID library cannot be loaded
    std::optional<std::uint16_t> vid;
    std::optional<std::uint16_t> pid;
    std::span<const std::uint8_t> image;
    std::uint16_t sum;
    bool dry_run;
    TerminalSizeFn terminal;  // the terminal that `out` is; empty when it is none
    isp::ReplyWaits waits;
};

// Finds every bootloader and runs the sequence on each. Returns 0 when every unit succeeded, 1
// when any failed (each failure on `err`). With no bootloader at all it fails as a single unit
// does: the listing of the bus on `out`, then the recovery text's ISPError.
int write_all_units(const AllUnitsRun& run);

}  // namespace zemro::bench_flasher
