// Strict UTF-8 checking for texts that come from outside: configuration files and manifests.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace zemro::update {

// The offset of the first byte that does not belong to a well-formed UTF-8 sequence (an overlong
// form, a surrogate, a code point above U+10FFFF, a stray or missing continuation byte), or
// nothing when the whole text is valid.
std::optional<std::size_t> first_invalid_utf8(std::string_view text);

inline bool valid_utf8(std::string_view text) { return !first_invalid_utf8(text); }

}  // namespace zemro::update
