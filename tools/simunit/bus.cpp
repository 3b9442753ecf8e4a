/*
 * Builds the list of devices a host sees on the simulated bus. Each listing is made afresh from
 * the settings and every unit's state directory, so a unit that changes identity or drops off
 * shows up differently in the next one. Units come first, and the parsed extra devices follow.
 */
#include "bus.h"

#include "text.h"

#include <cstdio>

namespace zemro::simunit {

BusEntry unit_entry(Kind kind, unsigned unit) {
    if (kind == Kind::boot)
        return {Kind::boot, UNIT_BOOT_VID,   UNIT_BOOT_PID,
                L"Nuvoton", L"HID Transfer", printf_text("sim:unit%u:boot", unit),
                unit};
    return {Kind::app, UNIT_APP_VID, UNIT_APP_PID,
            L"ZEMRO",  L"ZEMRO DSP", printf_text("sim:unit%u:app", unit),
            unit};
}

std::vector<BusEntry> parse_extra_devices(std::string_view text) {
    std::vector<BusEntry> out;
    for (const std::string& item : split(text, ';')) {
        // Blank items, such as the one after a trailing semicolon, are passed over without a
        // message.
        if (trim(item).empty()) continue;
        // The product string is whatever follows the third colon, colons included.
        std::vector<std::string> fields = split(item, ':');
        std::optional<std::uint64_t> vid, pid;
        if (fields.size() >= 4) {
            vid = parse_hex(fields[0]);
            pid = parse_hex(fields[1]);
        }
        // The range check comes before the casts to 16 bits below, which would turn 0x10416 into
        // 0x0416.
        if (!vid || !pid || *vid > 0xFFFF || *pid > 0xFFFF) {
            std::fprintf(stderr, "simulated unit: ignoring the extra device \"%s\".\n",
                         item.c_str());
            continue;
        }
        std::string product = fields[3];
        for (std::size_t i = 4; i < fields.size(); ++i) product += ":" + fields[i];
        // Applied to the rejoined product, so "-" alone means no string while "-:x" is kept as
        // text.
        auto string_field = [](const std::string& field) -> std::optional<std::wstring> {
            if (field == "-") return std::nullopt;
            return widen(field);
        };
        // The path number counts entries kept so far: the first is "sim:extra:0", and a skipped
        // item uses up no number.
        out.push_back({Kind::extra, static_cast<std::uint16_t>(*vid),
                       static_cast<std::uint16_t>(*pid), string_field(fields[2]),
                       string_field(product), printf_text("sim:extra:%zu", out.size())});
    }
    return out;
}

std::vector<BusEntry> bus_listing(const Settings& settings) {
    std::vector<BusEntry> out;
    if (!settings.state_dir) return out;
    for (unsigned unit = 1; unit <= settings.units; ++unit) {
        // Unit 1 goes by the caller's settings; each further unit reads its own, which must name a
        // state directory because the next line dereferences it.
        const Settings own = unit == 1 ? settings : read_settings(unit);
        StateDir state(*own.state_dir);
        switch (state.on_bus(own)) {
            case Identity::app: out.push_back(unit_entry(Kind::app, unit)); break;
            case Identity::boot: out.push_back(unit_entry(Kind::boot, unit)); break;
            case Identity::none: break;
        }
    }
    for (BusEntry& extra : parse_extra_devices(settings.extra_devices))
        out.push_back(std::move(extra));
    return out;
}

std::string ids_text(std::uint16_t vid, std::uint16_t pid) {
    return printf_text("%04x:%04x", vid, pid);
}

}  // namespace zemro::simunit
