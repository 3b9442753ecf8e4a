// The update job: downloads the published image, compares it with the manifest and goes straight
// on into the write, within the same job.
#include "updater.h"

#include "error_report.h"
#include "fetch.h"
#include "isp.h"
#include "manifest.h"
#include "sha256.h"

#include <cstdio>

namespace zemro::ui {

void Updater::job_update() {
    const update::json firmware = update::firmware_of(manifest);
    const std::string url = update::text_at(firmware, "url");
    const std::string sha256 = update::lower_text_at(firmware, "sha256");
    const std::string checksum = update::lower_text_at(firmware, "checksum");
    const std::string version = update::text_at(firmware, "version");

    post("status", std::pair<std::string, std::string>{"Downloading firmware " + version + "...",
                                                       "busy"});
    post("log", std::string());
    post("log", std::string("--- downloading ---"));
    post("log", url);

    std::vector<std::uint8_t> data = update::fetch(url);

    const std::string digest = update::sha256_hex(data);
    char sum[8];
    std::snprintf(sum, sizeof sum, "%04x", isp::checksum16(data));
    post("log", std::to_string(data.size()) + " bytes");
    post("log", "sha256   " + digest);
    post("log", "checksum " + std::string(sum));

    if (!update::is_empty_at(firmware, "size")) {
        const update::json& size = firmware.at("size");
        const auto expected = update::whole_number(size);
        if (!expected)
            raise("The manifest gives the image size as " + update::text_of(size) +
                  ", which is not a whole number. Nothing was written.");
        if (*expected < 0 || static_cast<std::uint64_t>(*expected) != data.size())
            raise("The download is " + std::to_string(data.size()) +
                  " bytes and the manifest says " + update::text_of(size) +
                  ". Nothing was written.");
    }
    if (!sha256.empty() && sha256 != digest)
        raise("The download does not match its published SHA-256. Nothing was written.");
    if (!checksum.empty() && checksum != sum)
        raise("The download does not match its published checksum. Nothing was written.");
    post("log", std::string("verified against the manifest"));

    image = std::move(data);
    target = version;
    job_write();
}

}  // namespace zemro::ui
