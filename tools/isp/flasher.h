// The bench flasher's console sequence: read and sum the image, identify the unit in upgrade mode
// and, with --write, write the image into APROM and start it.
#pragma once

#include "flasher_options.h"

namespace zemro::isp {

// Runs the whole sequence on standard output, with failure messages on standard error. Returns
// the exit status: 0 after a dry run or a completed write, 1 after any failure.
int run_flasher(const FlasherOptions& options);

}  // namespace zemro::isp
