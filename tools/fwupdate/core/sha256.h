// SHA-256 of a download, as the manifest publishes it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace zemro::update {

// The digest as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::span<const std::uint8_t> data);

}  // namespace zemro::update
