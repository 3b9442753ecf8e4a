// The command that a dry run recommends for the real write.
#pragma once

#include "flasher_options.h"

#include <cstdint>
#include <string>

namespace zemro::isp {

// The bench flasher with every option that chose the image and the unit as `options` gave them
// (--firmware as typed, the ids in hexadecimal, --all), each word quoted for the person's shell,
// then "--expect-checksum" with the image's sum and "--write". Run as printed, it writes the
// image that the dry run read to the units it reached. `options` hold ids that read well.
std::string write_command(const FlasherOptions& options, std::uint16_t sum);

}  // namespace zemro::isp
