// SHA-256 of an image: of a download, as the manifest publishes it, and of the image the bench
// flasher writes, as its record keeps it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace zemro {

// The digest as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::span<const std::uint8_t> data);

}  // namespace zemro
