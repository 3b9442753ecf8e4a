// The bench flasher's console sequence: read and sum the image, identify the unit in upgrade mode
// and, with --write, write the image into APROM and start it.
#pragma once

#include "bench_console.h"
#include "flasher_options.h"
#include "hid_library.h"
#include "isp.h"

#include <functional>
#include <iostream>
#include <optional>

namespace zemro::bench_flasher {

// What a run of the bench flasher works with. The defaults are the program's own; tests give
// their own console, HID library and shorter reply waits.
struct FlasherSetup {
    std::ostream& out = std::cout;
    std::ostream& err = std::cerr;
    // Asked for only when the device is opened, so that everything before works without it.
    std::function<const hid::Api*()> hid_library = &zemro::hid::api;
    isp::ReplyWaits waits{};
    // The terminal on which --all and --watch draw their lines in place. Unset: the program's
    // own standard output, set up for it only for those runs and only while they last. Tests
    // give the size of a terminal of their own, or an empty function for a log.
    std::optional<TerminalSizeFn> terminal{};
};

// Runs the whole sequence on `out`, with failure messages on `err`: one unit, a bench at once or
// a production line, as the options say. Returns the exit status: 0 after a dry run or a
// completed write, 1 after any failure.
int run_flasher(const FlasherOptions& options, const FlasherSetup& setup = {});

}  // namespace zemro::bench_flasher
