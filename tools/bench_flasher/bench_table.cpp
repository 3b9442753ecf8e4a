#include "bench_table.h"

#include "text_helpers.h"

#include <algorithm>
#include <array>

namespace zemro::bench_flasher {

namespace {

constexpr std::size_t kColumns = 5;
using Row = std::array<std::string, kColumns>;

std::string result_text(const UnitStatus& u) {
    switch (u.step) {
        case UnitStep::written: return "written";
        case UnitStep::dry_run: return "dry run";
        case UnitStep::failed: return printable_text(first_line(u.failure));
        default: return "unfinished";  // not reached: the table is made once every unit ended
    }
}

}  // namespace

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

std::string bench_table(const std::vector<UnitStatus>& units) {
    std::vector<Row> rows = {{"unit", "device id", "bootloader", "result", "seconds"}};
    for (const UnitStatus& u : units)
        rows.push_back({printable_text(u.path),
                        u.device_id ? printf_text("0x%08x", *u.device_id) : "-",
                        u.bootloader ? printf_text("0x%02x", *u.bootloader) : "-", result_text(u),
                        printf_text("%.1f", u.seconds)});
    std::array<std::size_t, kColumns> width{};
    for (const Row& row : rows)
        for (std::size_t c = 0; c < kColumns; ++c) width[c] = std::max(width[c], row[c].size());

    // Text left-aligned, the seconds right-aligned.
    std::string text;
    for (const Row& row : rows)
        text += printf_text("   %-*s  %-*s  %-*s  %-*s  %*s", static_cast<int>(width[0]),
                            row[0].c_str(), static_cast<int>(width[1]), row[1].c_str(),
                            static_cast<int>(width[2]), row[2].c_str(), static_cast<int>(width[3]),
                            row[3].c_str(), static_cast<int>(width[4]), row[4].c_str()) +
                "\n";
    return text;
}

}  // namespace zemro::bench_flasher
