// The write job: the update flow's write and confirmation on the real unit and clock.
#include "updater.h"

#include "flow_write.h"

namespace zemro::ui {

void Updater::job_write() {
    update::UsbBootloader bootloader;
    update::UsbRunningUnit unit;
    const std::span<const std::uint8_t> bytes =
        image ? std::span<const std::uint8_t>(*image) : std::span<const std::uint8_t>();
    update::write_and_confirm(bytes, target, args.dry_run, bootloader, unit, update::steady_clock(),
                              times, _poster());
}

}  // namespace zemro::ui
