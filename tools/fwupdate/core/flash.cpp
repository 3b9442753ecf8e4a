#include "flash.h"

#include "open_device.h"

#include <chrono>
#include <cstdio>
#include <memory>

namespace zemro::update {

namespace {

void say(const isp::LogFn& log, const std::string& line) {
    if (log) log(line);
}

}  // namespace

bool flash(std::span<const std::uint8_t> image, const isp::LogFn& log,
           const isp::ProgressFn& progress, bool dry_run) {
    return flash(hid::api(), image, log, progress, dry_run);
}

bool flash(const hid::Api* hid, std::span<const std::uint8_t> image, const isp::LogFn& log,
           const isp::ProgressFn& progress, bool dry_run) {
    // The handle lives in this unique_ptr: whatever leaves the steps below, the device is closed
    // on the way out and the error travels on unchanged.
    std::unique_ptr<hid::Device> dev = isp::open_device(hid, std::nullopt, std::nullopt, log);
    isp::ISP link(*dev, log);

    say(log, "connecting to the bootloader");
    link.connect();

    // Both answers are needed before the line is worth writing.
    const std::uint32_t id = link.device_id();
    const std::uint8_t boot = link.fw_version();
    char line[64];
    std::snprintf(line, sizeof line, "device id 0x%08X, bootloader 0x%02X", id,
                  static_cast<unsigned>(boot));
    say(log, line);

    if (dry_run) {
        say(log, "DRY RUN - stopping here. Nothing was written.");
        return false;
    }

    std::snprintf(line, sizeof line, "writing %zu bytes", image.size());
    say(log, line);
    const auto started = std::chrono::steady_clock::now();
    link.write_aprom(image, 0, progress);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    std::snprintf(line, sizeof line, "written in %.1f s", took.count());
    say(log, line);

    link.run_aprom();
    say(log, "told the unit to start the new firmware");
    return true;
}

}  // namespace zemro::update
