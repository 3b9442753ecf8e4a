#include "flow_download.h"

#include "error_report.h"
#include "isp.h"
#include "sha256.h"
#include "text_helpers.h"

namespace zemro::update {

Download download_update(const json& manifest, const FetchFn& fetch, const Post& post) {
    const json firmware = firmware_of(manifest);
    const std::string url = text_at(firmware, "url");
    const std::string sha256 = lower_text_at(firmware, "sha256");
    const std::string checksum = lower_text_at(firmware, "checksum");
    const std::string version = text_at(firmware, "version");

    post("status", Status{"Downloading firmware " + version + "...", "busy"});
    post("log", "");
    post("log", "--- downloading ---");
    post("log", url);

    std::vector<std::uint8_t> data = fetch(url);

    const std::string digest = sha256_hex(data);
    const std::string sum = printf_text("%04x", isp::checksum16(data));
    post("log", std::to_string(data.size()) + " bytes");
    post("log", "sha256   " + digest);
    post("log", "checksum " + sum);

    if (!is_empty_at(firmware, "size")) {
        const json& size = firmware.at("size");
        const auto expected = whole_number(size);
        if (!expected)
            raise("The manifest gives the image size as " + text_of(size) +
                  ", which is not a whole number. Nothing was written.");
        if (*expected < 0 || static_cast<std::uint64_t>(*expected) != data.size())
            raise("The download is " + std::to_string(data.size()) +
                  " bytes and the manifest says " + text_of(size) + ". Nothing was written.");
    }
    if (!sha256.empty() && sha256 != digest)
        raise("The download does not match its published SHA-256. Nothing was written.");
    if (!checksum.empty() && checksum != sum)
        raise("The download does not match its published checksum. Nothing was written.");
    post("log", "verified against the manifest");

    return {std::move(data), version};
}

}  // namespace zemro::update
