// The image that a run writes: read, summed and named once, before any unit is opened.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zemro::bench_flasher {

struct FlashImage {
    std::string name;  // the file's name without its folder
    std::vector<std::uint8_t> bytes;
    std::uint16_t sum = 0;  // its checksum16, as NuvoISP shows it
    std::string sha256;     // 64 lower-case hexadecimal digits, as a manifest publishes it
};

}  // namespace zemro::bench_flasher
