/*
 * Lays out the run's results as plain text. Cells are turned into strings first, then each
 * column's width is measured over the heading and the rows, and only then are the lines padded and
 * joined, so a cell must not change after the measuring.
 */
#include "bench_table.h"

#include "attempt_text.h"
#include "text_helpers.h"

#include <algorithm>

namespace zemro::bench_flasher {

std::string bench_table(const std::vector<UnitStatus>& units, TableStyle style) {
    using Row = std::vector<std::string>;
    std::vector<Row> rows = {{"unit", "device id", "bootloader", "result", "seconds"}};
    for (const UnitStatus& u : units)
        rows.push_back({printable_text(u.path),
                        u.device_id ? printf_text("0x%08x", *u.device_id) : "-",
                        u.bootloader ? printf_text("0x%02x", *u.bootloader) : "-",
                        result_text(u, style.how_far), printf_text("%.1f", u.seconds)});
    // Row 0 is the heading, so row i belongs to units[i - 1]. The column goes in before the widths
    // are measured, which sizes it like the others.
    if (style.numbered) {
        rows[0].insert(rows[0].begin(), "#");
        for (std::size_t i = 1; i < rows.size(); ++i)
            rows[i].insert(rows[i].begin(), std::to_string(units[i - 1].attempt));
    }
    std::vector<std::size_t> width(rows[0].size());
    for (const Row& row : rows)
        for (std::size_t c = 0; c < row.size(); ++c) width[c] = std::max(width[c], row[c].size());

    // Text left-aligned, the numbers and the seconds right-aligned.
    std::string text;
    for (const Row& row : rows) {
        std::string line = "  ";
        for (std::size_t c = 0; c < row.size(); ++c) {
            const bool right = c + 1 == row.size() || (style.numbered && c == 0);
            line +=
                printf_text(right ? " %*s" : " %-*s", static_cast<int>(width[c]), row[c].c_str());
            if (c + 1 < row.size()) line += " ";
        }
        text += line + "\n";
    }
    return text;
}

}  // namespace zemro::bench_flasher
