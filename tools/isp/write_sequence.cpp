#include "write_sequence.h"

#include "bootloader_lock.h"
#include "callbacks.h"
#include "open_device.h"

#include <memory>

namespace zemro::isp {

namespace {

// One identifying read. Its ISPError ends the sequence unless the program goes on without the
// value; then the failure is handed over in place of the value.
template <class T>
void identify(T (ISP::*read)(), ISP& link, bool required, const std::function<void(T)>& shown,
              const std::function<void(const ISPError&)>& unavailable) {
    T value{};
    try {
        value = (link.*read)();
    } catch (const ISPError& e) {
        if (required) throw;
        call_if_set(unavailable, e);
        return;
    }
    call_if_set(shown, value);
}

}  // namespace

bool write_sequence(hid::Device& dev, std::span<const std::uint8_t> image, bool dry_run,
                    const WriteSteps& steps, ReplyWaits waits) {
    ISP link(dev, steps.log, waits);

    call_if_set(steps.connecting);
    link.connect();

    call_if_set(steps.identifying);
    identify(&ISP::device_id, link, steps.identity_required, steps.device_id,
             steps.device_id_unavailable);
    identify(&ISP::fw_version, link, steps.identity_required, steps.bootloader,
             steps.bootloader_unavailable);
    if (dry_run) {
        call_if_set(steps.dry_run_ends);
        return false;
    }

    call_if_set(steps.writing);
    Clock& clock = steps.clock ? *steps.clock : steady_clock();
    const auto began = clock.now();
    link.write_aprom(image, 0, steps.progress);
    const Seconds took = clock.now() - began;
    call_if_set(steps.written, took.count());

    link.run_aprom();
    call_if_set(steps.started);
    return true;
}

bool write_sequence(const hid::Api* hid, std::optional<std::uint16_t> vid,
                    std::optional<std::uint16_t> pid, std::span<const std::uint8_t> image,
                    bool dry_run, const WriteSteps& steps, ReplyWaits waits) {
    // No other program may talk to a bootloader from before the open to after the close. The lock
    // is made first and so goes last: the handle is closed before it is given back.
    const BootloaderLock lock;
    // The handle lives in this unique_ptr: whatever leaves the sequence, the device is closed on
    // the way out and the error travels on unchanged.
    const std::unique_ptr<hid::Device> dev = open_device(hid, vid, pid, steps.log);
    call_if_set(steps.opened, *dev);
    return write_sequence(*dev, image, dry_run, steps, waits);
}

}  // namespace zemro::isp
