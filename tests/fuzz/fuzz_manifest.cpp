// A manifest body as the check and update jobs handle it: decoded, parsed, copied as the check job
// keeps it, and every value read from its release. Refusals are std::runtime_error and nothing
// else; an accepted manifest survives being written out and read back.
#include "fuzz_check.h"
#include "manifest.h"
#include "release.h"
#include "utf8.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

using namespace zemro::update;
using zemro::fuzz::check;

namespace {

std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The release record that the jobs use says what the rules above read from the same object.
void check_release(const json& manifest, const json& firmware) {
    const Release release = read_release(manifest);
    check(release.unreadable.empty(), "a readable release has no reason to be unreadable");
    check(release.manifest == manifest, "the release keeps the whole manifest");
    check(release.version == text_at(firmware, "version"), "the release's version");
    check(release.url == text_at(firmware, "url"), "the release's url");
    check(release.sha256 == lower_text_at(firmware, "sha256"), "the release's SHA-256");
    check(release.checksum == lower_text_at(firmware, "checksum"), "the release's checksum");
    for (const auto& [key, text] :
         {std::pair{"file", release.file}, std::pair{"size", release.size_text}})
        check(text.value_or("?") == shown_at(firmware, key) &&
                  text.has_value() == firmware.contains(key),
              "the release's text of a key, none when absent", key);
    check(release.size_given == !is_empty_at(firmware, "size"), "the release's size is given");
    if (release.size_given)
        check(release.size == whole_number(firmware.at("size")), "the release's size as a number");
}

// Everything the jobs read from one release; the texts joined, to compare two readings.
std::string readings(const json& firmware) {
    std::string all;
    for (const char* key : {"version", "url"}) all += text_at(firmware, key) + '\n';
    for (const char* key : {"sha256", "checksum"}) {
        const std::string digest = lower_text_at(firmware, key);
        check(std::none_of(digest.begin(), digest.end(),
                           [](unsigned char c) { return c >= 'A' && c <= 'Z'; }),
              "digests are read in lower case", digest);
        all += digest + '\n';
    }
    for (const char* key : {"file", "size"}) {
        const std::string shown = shown_at(firmware, key);
        check(firmware.contains(key) || shown == "?", "an absent key shows as ?", key);
        all += shown + '\n';
    }
    for (const char* key : {"version", "file", "size", "url", "sha256", "checksum"}) {
        const bool empty = is_empty_at(firmware, key);
        check(empty == (!firmware.contains(key) || is_empty_value(firmware.at(key))),
              "a key is empty when absent or holding an empty value", key);
        check(!empty || text_at(firmware, key).empty(), "an empty value reads as no text", key);
    }
    if (firmware.contains("size")) {
        const auto whole = whole_number(firmware.at("size"));
        if (whole && firmware.at("size").is_number_integer())
            check(json(*whole) == firmware.at("size"), "a whole-number size is read as it stands");
        all += whole ? std::to_string(*whole) : std::string("-");
    }
    return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    json parsed;
    try {
        parsed = parse_manifest({data, size});
    } catch (const std::runtime_error&) {
        return 0;  // refused: the check job says the server could not be read
    }
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    check(valid_utf8(body), "an accepted manifest is UTF-8", body);
    check(!body.starts_with("\xEF\xBB\xBF"),
          "a manifest that begins with a byte-order mark is refused");

    // The check job keeps its own copy and reads the release from it.
    json manifest = parsed;
    check(manifest == parsed, "the kept copy equals what was parsed");
    json firmware;
    try {
        firmware = firmware_of(manifest);
    } catch (const std::runtime_error&) {
        check(!manifest.is_object() ||
                  (manifest.contains("firmware") && !manifest["firmware"].is_object()),
              "only a top level or a release that is not an object is refused");
        check(!read_release(manifest).unreadable.empty(), "the release record says so too");
        return 0;
    }
    check(firmware.is_object(), "the release is an object");
    check_release(manifest, firmware);
    const std::string first = readings(firmware);

    // Written out and read back, the manifest is the same and reads the same.
    const std::string written = manifest.dump();
    json again;
    try {
        again = parse_manifest(bytes_of(written));
    } catch (const std::runtime_error& e) {
        zemro::fuzz::broken("an accepted manifest is accepted again once written out", e.what());
    }
    check(again == manifest, "an accepted manifest survives being written and read back", written);
    check(readings(firmware_of(again)) == first, "the values read back are the same", written);
    return 0;
}
