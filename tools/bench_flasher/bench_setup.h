// What a run over several units works with (a bench at once, --all; a production line, --watch):
// an image that was read, summed and checked once, where the run shows what it does, and the
// record that keeps every attempt.
#pragma once

#include "attempt_record.h"
#include "flash_image.h"
#include "hid_library.h"
#include "isp.h"
#include "live_area.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <ostream>

namespace zemro::bench_flasher {

struct BenchSetup {
    std::ostream& out;
    std::ostream& err;
    const hid::Api* hid;  // null when the HID library cannot be loaded
    std::optional<std::uint16_t> vid;
    std::optional<std::uint16_t> pid;
    const FlashImage& image;
    bool dry_run;
    TerminalSizeFn terminal;  // the terminal that `out` is; empty when it is none
    isp::ReplyWaits waits;
    AttemptRecord* record = nullptr;   // none: no record is kept
    std::optional<std::size_t> count;  // a watch ends after this many attempts
    std::string write_command;         // what a dry run recommends for the real write
};

}  // namespace zemro::bench_flasher
