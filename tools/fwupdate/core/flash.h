// The flash sequence: open the bootloader, identify it, write the image into APROM and start it.
#pragma once

#include "clock.h"
#include "hid_library.h"
#include "isp.h"

#include <cstdint>
#include <span>

namespace zemro::update {

// True when the image was written and the unit told to start it; false after a dry run, which
// stops before the first byte is written. Errors reach the caller after the device was closed.
bool flash(std::span<const std::uint8_t> image, const isp::LogFn& log,
           const isp::ProgressFn& progress, bool dry_run = false);

// The same on a given HID library (nullptr: none could be loaded), reply waits and clock for the
// write's time. For tests.
bool flash(const hid::Api* hid, std::span<const std::uint8_t> image, const isp::LogFn& log,
           const isp::ProgressFn& progress, bool dry_run = false, isp::ReplyWaits waits = {},
           Clock& clock = steady_clock());

}  // namespace zemro::update
