/*
 * Runs one pass over every bootloader found, writing the image or, in a dry run, only reading, and
 * turns the results into an exit code. The device list gives the console its starting rows, and
 * write_bench reports progress through the BenchWatch callbacks. The statuses it returns feed the
 * table, the hints and the error lines, with progress going to run.out and failures to run.err.
 */
#include "all_units.h"

#include "bench_console.h"
#include "bench_run.h"
#include "bench_table.h"
#include "bootloader_lock.h"
#include "open_device.h"
#include "text_helpers.h"

#include <algorithm>

namespace zemro::bench_flasher {

int write_all_units(const BenchSetup& run) {
    std::ostream& out = run.out;
    // The whole bench is one program's work: no other program talks to a bootloader from before
    // the first open to after the last close.
    const isp::BootloaderLock lock;
    const std::vector<hid::DeviceInfo> units = isp::find_bootloaders(
        run.hid, run.vid, run.pid, [&out](const std::string& line) { out << line << std::endl; });

    const std::string count = printf_text("%zu unit%s", units.size(), units.size() == 1 ? "" : "s");
    const std::string heading =
        run.dry_run ? "\nreading " + count + " at once; nothing is written."
                    : printf_text("\nwriting %zu bytes to APROM on ", run.image.bytes.size()) +
                          count + " at once. Do not disconnect anything.";

    BenchConsole console(out, run.terminal);
    std::vector<UnitStatus> waiting;
    for (const hid::DeviceInfo& unit : units) waiting.push_back({.path = unit.path});
    console.start(heading, waiting);
    BenchWatch watch;
    // The callbacks hold references to console and run, so both must outlive the write_bench call.
    watch.changed = [&console](const std::vector<UnitStatus>& all, std::size_t unit) {
        console.changed(all, unit);
    };
    watch.note = [&console](const std::vector<UnitStatus>& all, std::size_t unit,
                            const std::string& text) { console.note(all, unit, text); };
    // Without a record, ended stays unset.
    if (run.record) watch.ended = [&run](const UnitStatus& attempt) { run.record->add(attempt); };
    const std::vector<UnitStatus> ended =
        write_bench(*run.hid, units, run.image.bytes, run.dry_run, watch, run.waits);

    out << '\n' << bench_table(ended);
    // One written unit is enough for the power-cycle hint, even when others failed.
    const bool any_written = std::any_of(ended.begin(), ended.end(), [](const UnitStatus& u) {
        return u.step == UnitStep::written;
    });
    if (any_written)
        out << "\nPower-cycle each written unit WITHOUT holding the button, and check the version "
               "the software reports.\n";
    const auto failed =
        std::count_if(ended.begin(), ended.end(), [](const UnitStatus& u) { return u.failed(); });
    if (failed == 0 && run.dry_run)
        out << "\nDRY RUN. Connected, read every unit, wrote nothing.\n"
            << "Add --write to flash them all. Recommended:\n"
            << "   " << run.write_command << '\n';
    // Flushed before anything goes to run.err, so that the table comes ahead of the failures when
    // both streams share a terminal.
    out.flush();
    // Asked only after write_bench has returned, once attempts have been added. A record failure
    // alone makes the result 1, even if every unit succeeded.
    const std::optional<std::string> unrecorded = run.record ? run.record->failure() : std::nullopt;
    if (failed == 0 && !unrecorded) return 0;

    for (const UnitStatus& u : ended)
        if (u.failed())
            run.err << printable_text(u.path) << ": " << printable_lines(u.failure) << '\n';
    if (failed > 0)
        run.err << printf_text("%td of %zu unit%s failed. A unit that failed can be put into "
                               "upgrade mode again and written again.",
                               failed, ended.size(), ended.size() == 1 ? "" : "s")
                << '\n';
    if (unrecorded) run.err << *unrecorded << '\n';
    run.err.flush();
    return 1;
}

}  // namespace zemro::bench_flasher
