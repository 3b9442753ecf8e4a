// The write sequence that both the updater and the bench flasher run on a unit in upgrade mode:
// open the bootloader, connect, identify the chip and the bootloader, write the image into APROM
// and start it. The order of the steps, the handle's lifetime, the timing of the write and what a
// failed identification does are decided here once; each program shows its own lines through the
// callbacks of `WriteSteps`.
#pragma once

#include "clock.h"
#include "hid_library.h"
#include "isp.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace zemro::isp {

// What a program says at each step of the sequence, and how it takes a unit that will not say
// who it is. Every callback may be left empty.
struct WriteSteps {
    // The lines of the link itself: the opened ids or the listing of the bus, and the checksum
    // echo notes. Empty: the first go to standard output and the notes are dropped.
    LogFn log;

    // The bootloader was opened by its ids; not called when the caller opened it.
    std::function<void(const hid::Device&)> opened;
    std::function<void()> connecting;   // just before connecting
    std::function<void()> identifying;  // connected; the device id is asked next

    // True: an ISPError while reading the device id or the bootloader version ends the sequence,
    // and a failed device id leaves the version unasked. False: the failed read goes to its
    // `_unavailable` callback and the sequence goes on without that value. Any other error ends
    // the sequence either way.
    bool identity_required = true;
    std::function<void(std::uint32_t)> device_id;
    std::function<void(const ISPError&)> device_id_unavailable;
    std::function<void(std::uint8_t)> bootloader;
    std::function<void(const ISPError&)> bootloader_unavailable;

    // A dry run ends here, once the unit is identified and before the handle is closed, so that
    // its last words come before the close.
    std::function<void()> dry_run_ends;

    std::function<void()> writing;                // just before the first packet of the write
    ProgressFn progress;                          // after every packet of the write
    std::function<void(double seconds)> written;  // how long the write took, on `clock`
    std::function<void()> started;                // the unit was told to start the new firmware

    // Where the write's time is read; none: the real clock.
    Clock* clock = nullptr;
};

// Runs the sequence on the bootloader at vid:pid (0416:3F00 for an absent or 0 id), holding the
// machine-wide bootloader lock from before the open to after the close (BootloaderBusy when
// another program holds it, and nothing is opened). Returns true
// once the image is written and the unit told to start it, false after a dry run, which stops
// once the unit is identified. The handle is closed on every way out; errors reach the caller
// unchanged. `hid` null means the HID library could not be loaded.
bool write_sequence(const hid::Api* hid, std::optional<std::uint16_t> vid,
                    std::optional<std::uint16_t> pid, std::span<const std::uint8_t> image,
                    bool dry_run, const WriteSteps& steps, ReplyWaits waits = {});

// The same on a bootloader that the caller opened and closes, and holds the lock for.
bool write_sequence(hid::Device& dev, std::span<const std::uint8_t> image, bool dry_run,
                    const WriteSteps& steps, ReplyWaits waits = {});

}  // namespace zemro::isp
