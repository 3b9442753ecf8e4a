/*
 * Passes each call on the two unit interfaces straight to the probes or the flash sequence,
 * holding no state.
 */
#include "unit.h"

#include "flash.h"
#include "probes.h"

namespace zemro::update {

// Without update:: the name would find this method and recurse.
bool UsbRunningUnit::present() { return update::present(); }

std::string UsbRunningUnit::version(const isp::LogFn& log) { return running_version(log); }

bool UsbBootloader::in_upgrade_mode() { return update::in_upgrade_mode(); }

bool UsbBootloader::flash(std::span<const std::uint8_t> image, const isp::LogFn& log,
                          const isp::ProgressFn& progress, bool dry_run) {
    return update::flash(image, log, progress, dry_run);
}

}  // namespace zemro::update
