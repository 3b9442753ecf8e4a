/*
 * Turns the write sequence's callbacks into log lines and forwards progress to the caller. The
 * shorter overload supplies the loaded HID library and leaves waits and clock at their defaults;
 * the longer one fills a WriteSteps and hands it to isp::write_sequence, whose result it returns.
 * The callbacks hold locals and parameters by reference, so the steps must not be used after the
 * call returns.
 */
#include "flash.h"

#include "callbacks.h"
#include "text_helpers.h"
#include "write_sequence.h"

namespace zemro::update {

bool flash(std::span<const std::uint8_t> image, const isp::LogFn& log,
           const isp::ProgressFn& progress, bool dry_run) {
    return flash(hid::api(), image, log, progress, dry_run);
}

bool flash(const hid::Api* hid, std::span<const std::uint8_t> image, const isp::LogFn& log,
           const isp::ProgressFn& progress, bool dry_run, isp::ReplyWaits waits, Clock& clock) {
    std::uint32_t id = 0;
    isp::WriteSteps steps;
    steps.log = log;
    steps.connecting = [&] { call_if_set(log, "connecting to the bootloader"); };
    // The identity line needs both answers, so it waits for the second; either failing ends the
    // sequence before the line.
    steps.identity_required = true;
    steps.device_id = [&](std::uint32_t value) { id = value; };
    steps.bootloader = [&](std::uint8_t boot) {
        // Both numbers are zero-padded hex: id 0x1234 and boot 5 print as 0x00001234 and 0x05.
        call_if_set(log, printf_text("device id 0x%08X, bootloader 0x%02X", id,
                                     static_cast<unsigned>(boot)));
    };
    steps.dry_run_ends = [&] { call_if_set(log, "DRY RUN - stopping here. Nothing was written."); };
    steps.writing = [&] { call_if_set(log, printf_text("writing %zu bytes", image.size())); };
    steps.progress = progress;
    steps.written = [&](double seconds) {
        call_if_set(log, printf_text("written in %.1f s", seconds));
    };
    steps.started = [&] { call_if_set(log, "told the unit to start the new firmware"); };
    steps.clock = &clock;

    return isp::write_sequence(hid, std::nullopt, std::nullopt, image, dry_run, steps, waits);
}

}  // namespace zemro::update
