// Small text helpers of the simulated unit: hex dumps, wide strings, numbers. Formatting and
// trimming come from the programs' own helpers (text_helpers.h).
#pragma once

#include "text_helpers.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zemro::simunit {

using zemro::printf_text;
using zemro::trim;

// Bytes as contiguous lower-case hex digits ("ae000000").
inline std::string hex(std::span<const std::uint8_t> bytes) { return zemro::hex_text(bytes); }

// UTF-8 text as a wide string (hidapi hands out wide strings).
std::wstring widen(std::string_view utf8);

// A whole number written in decimal, or in hex behind "0x". Nothing when it does not parse.
std::optional<std::uint64_t> parse_number(std::string_view text);

// A whole number written in hex, with or without "0x". Nothing when it does not parse.
std::optional<std::uint64_t> parse_hex(std::string_view text);

// Splits on one separator, keeping empty fields.
std::vector<std::string> split(std::string_view text, char separator);

}  // namespace zemro::simunit
