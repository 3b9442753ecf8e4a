/*
 * Fetches the whole image into memory, logs its size and digests, then compares them with the
 * release. The digests are logged before the comparisons, so a refused download still leaves them
 * in the log. Only an image that passes is moved out to the caller.
 */
#include "flow_download.h"

#include "error_report.h"
#include "isp.h"
#include "sha256.h"
#include "text_helpers.h"

namespace zemro::update {

Download download_update(const Release& release, const FetchFn& fetch, const Post& post) {
    if (!release.unreadable.empty()) raise(release.unreadable);

    post(msg::Status{"Downloading firmware " + release.version + "...", State::busy});
    post(msg::Log{""});
    post(msg::Log{"--- downloading ---"});
    post(msg::Log{release.url});

    std::vector<std::uint8_t> data = fetch(release.url);

    const std::string digest = sha256_hex(data);
    // Four lower-case digits, zero-padded: 0x2F becomes "002f". The comparison below is on text,
    // so "2f" or "002F" in the release would not match.
    const std::string sum = printf_text("%04x", isp::checksum16(data));
    post(msg::Log{std::to_string(data.size()) + " bytes"});
    post(msg::Log{"sha256   " + digest});
    post(msg::Log{"checksum " + sum});

    if (release.size_given) {
        // Relies on size_given implying that size_text holds a value.
        const std::string& size = *release.size_text;
        if (!release.size)
            raise("The manifest gives the image size as " + size +
                  ", which is not a whole number. Nothing was written.");
        // The sign is tested first because the cast would wrap -1 to 18446744073709551615.
        if (*release.size < 0 || static_cast<std::uint64_t>(*release.size) != data.size())
            raise("The download is " + std::to_string(data.size()) +
                  " bytes and the manifest says " + size + ". Nothing was written.");
    }
    if (!release.sha256.empty() && release.sha256 != digest)
        raise("The download does not match its published SHA-256. Nothing was written.");
    if (!release.checksum.empty() && release.checksum != sum)
        raise("The download does not match its published checksum. Nothing was written.");
    post(msg::Log{"verified against the manifest"});

    return {std::move(data), release.version};
}

}  // namespace zemro::update
