// The download: fetches the image that the release names and compares it with what the manifest
// says of it, before anything goes near the unit.
#pragma once

#include "fetch.h"
#include "flow_message.h"
#include "release.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zemro::update {

struct Download {
    std::vector<std::uint8_t> image;
    std::string target;  // the published version, which the unit should report after the write
};

// Posts the download's steps, its size and digests, and "verified against the manifest" once
// the size, SHA-256 and checksum that the manifest gives (each only when it gives one) match.
// Fails with the fetch's error, or with a refusal that ends "Nothing was written." at the first
// comparison that fails.
Download download_update(const Release& release, const FetchFn& fetch, const Post& post);

}  // namespace zemro::update
