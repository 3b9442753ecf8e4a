// The update server's manifest: a JSON object whose `firmware` entry describes the published
// release (version, file, size, url, sha256, checksum). These are the rules for reading it; the
// jobs that check for and download an update apply them.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zemro::update {

using nlohmann::json;

// Decodes the body as UTF-8 and parses it as JSON. Fails with std::runtime_error when the body
// begins with a byte-order mark, holds a byte sequence that is not UTF-8, is not JSON, or nests
// objects and arrays more than 64 levels deep.
json parse_manifest(std::span<const std::uint8_t> body);

// The release the manifest lists: its `firmware` object, or an empty object when `firmware` is
// absent or an empty value. Fails with std::runtime_error when the top level is not an object or
// `firmware` is a non-empty value of another kind.
json firmware_of(const json& manifest);

// Null, false, zero, "", [] and {} are empty values: the manifest gives nothing there.
bool is_empty_value(const json& value);

// `key` of `object` is absent or holds an empty value.
bool is_empty_at(const json& object, std::string_view key);

// A value as text: a string unchanged, a number in its shortest decimal form ("2", "1.5"), any
// other value as its JSON text.
std::string text_of(const json& value);

// `key` as text, "" when it is absent or holds an empty value (`version`, `url`).
std::string text_at(const json& object, std::string_view key);

// The same, lower-cased, for the digests (`sha256`, `checksum`).
std::string lower_text_at(const json& object, std::string_view key);

// `key` as text for the log line, "?" when the key is absent (`file`, `size`).
std::string shown_at(const json& object, std::string_view key);

// A `size` read as a whole number: a JSON number, cut to its whole part, or a string holding a
// whole decimal number with white space around it allowed. Nothing for any other value.
std::optional<std::int64_t> whole_number(const json& value);

}  // namespace zemro::update
