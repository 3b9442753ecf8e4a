// What is on the USB bus right now: the running unit, the unit in upgrade mode, and the version
// the running firmware reports. None of these ever throws: trouble reads as false or "".
#pragma once

#include "hid_library.h"
#include "isp.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zemro::update {

inline constexpr std::uint16_t APP_VID = 0x04D8;  // the unit running its application firmware
inline constexpr std::uint16_t APP_PID = 0x00CD;

// A HID device 04D8:00CD is attached now. Opens nothing.
bool present();

// A HID device 0416:3F00 (the bootloader) is attached now. Opens nothing.
bool in_upgrade_mode();

// Asks the running firmware for its version with the 0xB4 query: "1.1.13", or "" when none was
// obtained. An error is logged as one line through `log`.
std::string running_version(const isp::LogFn& log = {});

// The same on a given HID library (nullptr: none could be loaded), with the number of reads and
// the time-out of each read chosen by the caller. For tests.
std::string running_version(const hid::Api* hid, const isp::LogFn& log, int reads,
                            int read_timeout_ms);

// The version that one report carries: the leftmost three dot-separated numbers in its
// printable rendering (bytes outside 32..126 read as "."), or "".
std::string version_in_report(const std::vector<std::uint8_t>& report);

}  // namespace zemro::update
