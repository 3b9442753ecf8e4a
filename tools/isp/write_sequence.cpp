#include "write_sequence.h"

#include "open_device.h"

#include <chrono>
#include <memory>

namespace zemro::isp {

namespace {

template <class... Args>
void tell(const std::function<void(Args...)>& step, Args... args) {
    if (step) step(args...);
}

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
        if (unavailable) unavailable(e);
        return;
    }
    tell(shown, value);
}

}  // namespace

bool write_sequence(hid::Device& dev, std::span<const std::uint8_t> image, bool dry_run,
                    const WriteSteps& steps, ReplyWaits waits) {
    ISP link(dev, steps.log, waits);

    tell(steps.connecting);
    link.connect();

    tell(steps.identifying);
    identify(&ISP::device_id, link, steps.identity_required, steps.device_id,
             steps.device_id_unavailable);
    identify(&ISP::fw_version, link, steps.identity_required, steps.bootloader,
             steps.bootloader_unavailable);
    if (dry_run) {
        tell(steps.dry_run_ends);
        return false;
    }

    tell(steps.writing);
    const auto began = std::chrono::steady_clock::now();
    link.write_aprom(image, 0, steps.progress);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
    tell(steps.written, took.count());

    link.run_aprom();
    tell(steps.started);
    return true;
}

bool write_sequence(const hid::Api* hid, std::optional<std::uint16_t> vid,
                    std::optional<std::uint16_t> pid, std::span<const std::uint8_t> image,
                    bool dry_run, const WriteSteps& steps, ReplyWaits waits) {
    // The handle lives in this unique_ptr: whatever leaves the sequence, the device is closed on
    // the way out and the error travels on unchanged.
    const std::unique_ptr<hid::Device> dev = open_device(hid, vid, pid, steps.log);
    return write_sequence(*dev, image, dry_run, steps, waits);
}

}  // namespace zemro::isp
