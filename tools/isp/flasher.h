// The bench flasher's console sequence: read and sum the image, identify the unit in upgrade mode
// and, with --write, write the image into APROM and start it.
#pragma once

#include "console.h"
#include "flasher_options.h"
#include "hid_library.h"
#include "isp.h"

#include <functional>
#include <iostream>

namespace zemro::isp {

// What a run of the bench flasher works with. The defaults are the program's own; tests give
// their own console, HID library and shorter reply waits.
struct FlasherSetup {
    std::ostream& out = std::cout;
    std::ostream& err = std::cerr;
    // Asked for only when the device is opened, so that everything before works without it.
    std::function<const hid::Api*()> hid_library = &zemro::hid::api;
    ReplyWaits waits{};
    // Whether `out` redraws lines in place, as --all draws one line per unit.
    bool in_place = stdout_redraws_in_place();
};

// Runs the whole sequence on `out`, with failure messages on `err`. Returns the exit status: 0
// after a dry run or a completed write, 1 after any failure.
int run_flasher(const FlasherOptions& options, const FlasherSetup& setup = {});

}  // namespace zemro::isp
