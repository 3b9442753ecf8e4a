// A record of every call made into the HID library, written when ZEMRO_HID_RECORD names a file:
// one JSON object per line, each stamped with the milliseconds since the program started and the
// thread that made the call. A session recorded with a real unit can then be played back by the
// simulated unit. The record holds what crossed the bus and nothing else: no paths, no serial
// numbers, nothing about the computer.
//
// Recording never changes what the program does and never makes it fail: a file that cannot be
// written is reported once on standard error and recording stops. Its lock is held only while a
// line is written, never across a call into the library.
#pragma once

#include <hidapi/hidapi.h>

#include "clock.h"

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zemro::hid {

struct DeviceInfo;

namespace recording {

// Whether calls are being recorded; the file is opened on the first question.
bool on();

void enumerated(MonotonicClock::time_point at, std::uint16_t vid, std::uint16_t pid,
                const std::vector<DeviceInfo>& found);
// `dev` is null when the open failed; `error` is then the library's explanation.
void opened(MonotonicClock::time_point at, std::uint16_t vid, std::uint16_t pid,
            const hid_device* dev, const std::string& error);
void closing(const hid_device* dev);
void wrote(MonotonicClock::time_point at, const hid_device* dev,
           std::span<const std::uint8_t> report, int result, const std::string& error);
// `data` holds what was read when `result` is positive; 0 is a time-out.
void read(MonotonicClock::time_point at, const hid_device* dev, std::size_t max, int timeout_ms,
          int result, std::span<const std::uint8_t> data, const std::string& error);

}  // namespace recording
}  // namespace zemro::hid
