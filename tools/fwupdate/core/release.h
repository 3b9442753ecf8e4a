// The release that the update manifest lists, read once into a record: what the check shows and
// what the download fetches and compares the image with.
#pragma once

#include "manifest.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zemro::update {

struct Release {
    json manifest = json::object();        // the whole manifest, as parsed
    std::string version;                   // the published version; "" when none is listed
    std::string url;                       // where the image is; "" when not given
    std::optional<std::string> file;       // the text of `file`; none when the key is absent
    std::optional<std::string> size_text;  // the text of `size`; none when the key is absent
    // `size` holds a value that is not empty: the download is compared with it. `size` is that
    // value read as a whole number, none when it is not one.
    bool size_given = false;
    std::optional<std::int64_t> size;
    std::string sha256;    // lower-cased; "" when not given
    std::string checksum;  // lower-cased; "" when not given
    // Why the release cannot be read (a top level that is not an object, or a `firmware` that is
    // a non-empty value of another kind); "" when it can. The check and the download both fail
    // with it, so a manifest that parsed is kept even when its release is unreadable.
    std::string unreadable;
};

// Reads the release from a parsed manifest; an empty object gives a release with nothing listed.
Release read_release(json manifest);

}  // namespace zemro::update
