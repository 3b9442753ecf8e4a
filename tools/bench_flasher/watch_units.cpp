/*
 * Runs a watch from the first look at the bus to the exit code. One loop collects ended attempts,
 * checks for a reason to stop, looks for arrivals and starts an attempt for each unit taken, then
 * waits briefly. Bench does the work and reports through the BenchWatch callbacks to the console
 * and the record, while Appearances tells from the listed paths which units came or went. After
 * the loop the table and counts go to the output, and failures to the error stream.
 */
#include "watch_units.h"

#include "appearances.h"
#include "attempt_text.h"
#include "bench_run.h"
#include "bench_table.h"
#include "bootloader_lock.h"
#include "interrupt.h"
#include "open_device.h"
#include "text_helpers.h"
#include "watch_console.h"

#include <algorithm>

namespace zemro::bench_flasher {

namespace {

std::vector<std::string> paths_of(const std::vector<hid::DeviceInfo>& units) {
    std::vector<std::string> paths;
    for (const hid::DeviceInfo& unit : units) paths.push_back(unit.path);
    return paths;
}

// A count of 1 reads ", until 1 attempt has ended" and 3 reads ", until 3 attempts have ended";
// without a count the phrase is left out. Ids that were not given are shown as the defaults.
std::string heading(const BenchSetup& run) {
    const std::string ids =
        hid::ids_text(run.vid.value_or(isp::NUVOTON_VID), run.pid.value_or(isp::ISP_PID));
    const std::string until = run.count ? printf_text(", until %zu attempt%s ended", *run.count,
                                                      *run.count == 1 ? " has" : "s have")
                                        : "";
    if (run.dry_run)
        return "\nwaiting for units in upgrade mode at " + ids +
               "; each one is read as it arrives" + until +
               ". Nothing is written.\nCtrl+C stops taking units.";
    return "\nwaiting for units in upgrade mode at " + ids +
           printf_text("; each one is written as it arrives (%zu bytes to APROM)",
                       run.image.bytes.size()) +
           until +
           ".\nDo not disconnect a unit while it is being written. Ctrl+C stops taking units.";
}

// Why no new unit is taken from now on, in lines short enough for a console, or nothing while
// units still are.
std::string reason_to_stop(const BenchSetup& run, const GentleInterrupt& interrupt) {
    const std::string rest =
        run.dry_run ? "the units being read finish." : "the writes in progress finish.";
    // Ctrl+C is asked about first; if the record has failed too, that is still reported at the end
    // of the run.
    if (interrupt.requested())
        return "Stopping: no new unit is taken; " + rest + "\nPress Ctrl+C again to end at once.";
    if (run.record)
        if (const auto failure = run.record->failure())
            return "Stopping: no new unit is taken; " + rest + "\n" + *failure;
    return {};
}

}  // namespace

int watch_for_units(const BenchSetup& run) {
    std::ostream& out = run.out;
    // The whole watch is one program's work: no other program talks to a bootloader meanwhile.
    const isp::BootloaderLock lock;
    // A HID library that cannot be used ends the run before anything is shown.
    std::vector<hid::DeviceInfo> listed = isp::list_bootloaders(run.hid, run.vid, run.pid);
    // Ctrl+C is the gentle one before the heading tells of it.
    const GentleInterrupt interrupt;
    out << heading(run) << std::endl;

    // Declared before bench and so destroyed after it: the callbacks hold a reference to the
    // console, which must stay valid as long as bench can call them.
    WatchConsole console(out, run.terminal, run.image, run.dry_run);
    BenchWatch watch;
    watch.changed = [&console](const std::vector<UnitStatus>& all, std::size_t attempt) {
        console.changed(all, attempt);
    };
    watch.note = [&console](const std::vector<UnitStatus>& all, std::size_t attempt,
                            const std::string& text) { console.note(all, attempt, text); };
    if (run.record) watch.ended = [&run](const UnitStatus& attempt) { run.record->add(attempt); };
    Bench bench(*run.hid, run.image.bytes, run.dry_run, watch, run.waits);
    bench.tell([&console](const std::vector<UnitStatus>& all) { console.start(all); });

    Appearances seen;
    // Indexed by the number that bench.add returns, so it must grow by one entry with each add.
    // Its size is also the number of attempts taken so far.
    std::vector<std::string> path_of;  // by attempt
    bool stopping = false;
    for (bool first = true;; first = false) {
        // A unit can be gone by the time its attempt is collected. This is also the one place that
        // tells of a departure once units are no longer taken, because the bus is not listed then.
        for (const std::size_t attempt : bench.collect_ended())
            if (seen.ended(path_of[attempt]))
                bench.tell([&](const auto& all) { console.left(all, path_of[attempt]); });
        // Once set, stopping is never cleared, so the reason is announced a single time and no
        // later pass takes a unit.
        if (!stopping) {
            const std::string why = reason_to_stop(run, interrupt);
            stopping = !why.empty();
            if (stopping) bench.tell([&](const auto& all) { console.stopping(all, why); });
        }
        // The count limits attempts begun, not ended. When it is reached the loop keeps running
        // without taking units until bench has none left running.
        const bool taking = !stopping && (!run.count || path_of.size() < *run.count);
        if (!taking && bench.running() == 0) break;
        if (taking) {
            // The first pass uses the list fetched before the heading, so units already on the bus
            // are taken without a second listing.
            if (!first) listed = isp::list_bootloaders(run.hid, run.vid, run.pid);
            const Appearances::Changes changes = seen.look(paths_of(listed));
            for (const std::string& path : changes.left)
                bench.tell([&](const auto& all) { console.left(all, path); });
            for (const hid::DeviceInfo& unit : listed) {
                // Checked again for each unit, since one look can find several: with a count of 5
                // and 4 taken, two arrivals give only one more attempt.
                if (run.count && path_of.size() >= *run.count) break;
                if (std::find(changes.arrived.begin(), changes.arrived.end(), unit.path) ==
                    changes.arrived.end())
                    continue;
                // The order matters: the path is stored and the arrival shown before start, so the
                // attempt is known here and on the console before its work begins.
                const std::size_t attempt = bench.add(unit);
                path_of.push_back(unit.path);
                seen.taken(unit.path);
                bench.tell([&](const auto& all) { console.arrived(all, attempt); });
                bench.start(attempt);
            }
        }
        // A stop is noticed on the pass after this wait, not at the moment it is asked for.
        bench.wait_for_an_end(LOOK_EVERY);
    }
    // Leaves the drawn screen, so that the table below is written under it.
    console.finish();
    const std::vector<UnitStatus> ended = bench.result();

    // count_if returns a signed difference, which is why these numbers are printed with %td.
    const auto number = [&ended](UnitStep step) {
        return std::count_if(ended.begin(), ended.end(),
                             [step](const UnitStatus& u) { return u.step == step; });
    };
    const auto written = number(UnitStep::written);
    const auto failed = number(UnitStep::failed);
    out << '\n';
    if (ended.empty())
        out << "No unit arrived.\n";
    else
        out << bench_table(ended, {.numbered = true, .how_far = true})
            << printf_text("\n%zu attempt%s: ", ended.size(), ended.size() == 1 ? "" : "s")
            << (run.dry_run ? printf_text("%td read", number(UnitStep::dry_run))
                            : printf_text("%td written", written))
            << printf_text(", %td failed.\n", failed);
    if (written > 0)
        out << "\nPower-cycle each written unit WITHOUT holding the button, and check the version "
               "the software reports.\n";
    // The write command is offered only after a dry run that read at least one unit and had no
    // failure.
    if (run.dry_run && failed == 0 && !ended.empty())
        out << "\nDRY RUN. Connected, read every unit that arrived, wrote nothing.\n"
            << "Add --write to flash them as they arrive. Recommended:\n"
            << "   " << run.write_command << '\n';
    out.flush();

    // Asked again here because the record of a last attempt can fail after the loop's final check.
    const std::optional<std::string> unrecorded = run.record ? run.record->failure() : std::nullopt;
    // A watch in which no unit arrived also returns 0, provided the record did not fail.
    if (failed == 0 && !unrecorded) return 0;
    for (const UnitStatus& u : ended)
        if (u.failed())
            run.err << printf_text("#%zu ", u.attempt) << printable_text(u.path) << ": "
                    << result_text(u, true) << '\n';
    if (failed > 0)
        run.err << printf_text("%td of %zu attempt%s failed. A unit that failed is taken again "
                               "once it has left the bus and come back in upgrade mode.",
                               failed, ended.size(), ended.size() == 1 ? "" : "s")
                << '\n';
    if (unrecorded) run.err << *unrecorded << '\n';
    run.err.flush();
    return 1;
}

}  // namespace zemro::bench_flasher
