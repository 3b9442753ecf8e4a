// The command that a dry run recommends for the real write.
#pragma once

#include "flasher_options.h"

#include <cstdint>
#include <string>

namespace zemro::bench_flasher {

// The bench flasher with every option that chose the image and the units as `options` gave them
// (--firmware as typed, the ids in hexadecimal, --all or --watch with its --count and --record),
// each word quoted for the person's shell, then "--expect-checksum" with the image's sum and
// "--write". Run as printed, it writes the image that the dry run read to the units it reached,
// in the same way. `options` hold ids that read well.
std::string write_command(const FlasherOptions& options, std::uint16_t sum);

}  // namespace zemro::bench_flasher
