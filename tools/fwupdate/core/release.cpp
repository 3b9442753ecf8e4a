/*
 * Turns a parsed manifest into a Release record, keeping the reason for an unreadable release as
 * text in it instead of letting the exception out.
 */
#include "release.h"

namespace zemro::update {

namespace {

// Keeps an absent key apart from an empty value: "file": "" gives an empty string, a missing
// `file` gives nullopt.
std::optional<std::string> text_if_present(const json& object, std::string_view key) {
    const auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    return text_of(*it);
}

}  // namespace

Release read_release(json manifest) {
    Release release;
    json firmware;
    try {
        firmware = firmware_of(manifest);
    } catch (const std::exception& e) {
        release.unreadable = e.what();
        release.manifest = std::move(manifest);
        return release;
    }
    release.version = text_at(firmware, "version");
    release.url = text_at(firmware, "url");
    release.file = text_if_present(firmware, "file");
    release.size_text = text_if_present(firmware, "size");
    release.size_given = !is_empty_at(firmware, "size");
    // A size such as "abc" leaves size_given true and size empty.
    if (release.size_given) release.size = whole_number(firmware.at("size"));
    release.sha256 = lower_text_at(firmware, "sha256");
    release.checksum = lower_text_at(firmware, "checksum");
    release.manifest = std::move(manifest);
    return release;
}

}  // namespace zemro::update
