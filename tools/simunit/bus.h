// The simulated bus: the unit under its current identity, and any other HID devices that the
// configuration adds for listings.
#pragma once

#include "settings.h"
#include "state_dir.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zemro::simunit {

enum class Kind { app, boot, extra };

struct BusEntry {
    Kind kind;
    std::uint16_t vendor_id;
    std::uint16_t product_id;
    std::optional<std::wstring> manufacturer;  // nothing: the device gives no string at all
    std::optional<std::wstring> product;
    std::string path;   // what hid_open_path takes
    unsigned unit = 1;  // which unit of the bench, counted from 1; extra devices count as 1
};

inline constexpr std::uint16_t UNIT_APP_VID = 0x04D8;
inline constexpr std::uint16_t UNIT_APP_PID = 0x00CD;
inline constexpr std::uint16_t UNIT_BOOT_VID = 0x0416;
inline constexpr std::uint16_t UNIT_BOOT_PID = 0x3F00;

// A unit's entry under an identity (app or boot): the same ids and strings for every unit, and a
// path of its own, "sim:unit2:boot".
BusEntry unit_entry(Kind kind, unsigned unit = 1);

// "vvvv:pppp:manufacturer:product;..." as bus entries. An empty field is an empty string, "-" a
// missing one. Entries that do not parse are reported on standard error and skipped.
std::vector<BusEntry> parse_extra_devices(std::string_view text);

// Everything on the bus now: the units in their order (each as its own state directory and
// settings have it), then the extra devices. Empty without a state directory.
std::vector<BusEntry> bus_listing(const Settings& settings);

// "04d8:00cd"
std::string ids_text(std::uint16_t vid, std::uint16_t pid);

}  // namespace zemro::simunit
