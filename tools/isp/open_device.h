// Opening the bootloader's HID device, with a listing of every attached HID device and the
// recovery text when nothing answers.
#pragma once

#include "flasher_command.h"
#include "hid_library.h"
#include "isp.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace zemro::isp {

// Opens vid:pid (0416:3F00 for an absent or 0 id, each on its own). Without `log` the lines go to
// standard output. Fails with ISPError: the HID library cannot be loaded, or nothing answers
// (after the device listing).
std::unique_ptr<hid::Device> open_device(std::optional<std::uint16_t> vid = std::nullopt,
                                         std::optional<std::uint16_t> pid = std::nullopt,
                                         const LogFn& log = {});

// The same on a given HID library (tests pass their own).
std::unique_ptr<hid::Device> open_device(const hid::Api* hid, std::optional<std::uint16_t> vid,
                                         std::optional<std::uint16_t> pid, const LogFn& log);

// Every bootloader at vid:pid (0416:3F00 for an absent or 0 id) as the HID library lists it now,
// each with its path and listed once, opening none of them; none when there is none. Fails with
// ISPError only when the HID library cannot be loaded.
std::vector<hid::DeviceInfo> list_bootloaders(const hid::Api* hid, std::optional<std::uint16_t> vid,
                                              std::optional<std::uint16_t> pid);

// The same, and when there is none, the same listing of the bus on `log` (standard output without
// it) and the same ISPError as open_device.
std::vector<hid::DeviceInfo> find_bootloaders(const hid::Api* hid, std::optional<std::uint16_t> vid,
                                              std::optional<std::uint16_t> pid, const LogFn& log);

}  // namespace zemro::isp
