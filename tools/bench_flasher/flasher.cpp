#include "flasher.h"

#include "all_units.h"
#include "attempt_record.h"
#include "callbacks.h"
#include "clock.h"
#include "isp.h"
#include "newest_firmware.h"
#include "open_device.h"
#include "platform_text.h"
#include "read_file.h"
#include "sha256.h"
#include "text_helpers.h"
#include "watch_units.h"
#include "write_command.h"
#include "write_sequence.h"

#include <filesystem>
#include <iostream>
#include <vector>

namespace fs = std::filesystem;

namespace zemro::bench_flasher {

namespace {

// The percentage line, redrawn in place only when the whole percentage changes. `open` is set
// while the line waits for its line break, so that an error message starts on a line of its own.
class PercentageLine {
public:
    PercentageLine(std::ostream& out, bool& open) : out_(out), open_(open) {}

    void operator()(std::size_t done, std::size_t total) {
        const int percent = static_cast<int>(done * 100 / (total ? total : 1));
        if (percent == last_) return;
        last_ = percent;
        out_ << printf_text("\r   %3d%%  %6zu / %zu bytes", percent, done, total) << std::flush;
        open_ = true;
    }

private:
    std::ostream& out_;
    bool& open_;
    int last_ = -1;
};

// The single unit's attempt as the record keeps it, filled in by the steps as they come; each
// step still shows what it showed.
void keep_in(UnitStatus& attempt, isp::WriteSteps& steps, std::size_t image_size) {
    steps.opened = [&attempt](const hid::Device& dev) { attempt.path = dev.path().value_or(""); };
    steps.device_id = [&attempt, shown = steps.device_id](std::uint32_t id) {
        attempt.device_id = id;
        call_if_set(shown, id);
    };
    steps.bootloader = [&attempt, shown = steps.bootloader](std::uint8_t version) {
        attempt.bootloader = version;
        call_if_set(shown, version);
    };
    steps.writing = [&attempt, shown = steps.writing, image_size] {
        attempt.wrote = true;
        attempt.total = image_size;
        call_if_set(shown);
    };
    steps.progress = [&attempt, shown = steps.progress](std::size_t done, std::size_t total) {
        attempt.done = done;
        attempt.total = total;
        call_if_set(shown, done, total);
    };
}

int flash_from_console(const FlasherOptions& o, const FlasherSetup& setup, bool& percentage_open) {
    std::ostream& out = setup.out;
    // An image in the folder that another account could change is passed over, saying so.
    const isp::LogFn passed_over = [&setup](const std::string& line) { setup.err << line << '\n'; };
    std::optional<fs::path> path = o.firmware.empty()
                                       ? newest_firmware(passed_over)
                                       : std::optional<fs::path>(path_from_utf8(o.firmware));
    std::error_code ec;
    if (!path || !fs::is_regular_file(*path, ec)) {
        setup.err << "no firmware image. Put one in vendor/firmware or pass --firmware."
                  << std::endl;
        return 1;
    }
    FileContent file = read_whole_file(*path);
    if (!file.ok()) {
        setup.err << "Could not read the firmware image " << shown_path(*path) << ": " << file.error
                  << std::endl;
        return 1;
    }
    // The SHA-256 names the image beside its sum where a production line's record may be
    // compared with it; a run without those options shows the four lines it always has.
    const bool production = o.watch || !o.record.empty();
    const std::uint16_t checksum = isp::checksum16(file.bytes);
    const std::string digest = production ? sha256_hex(file.bytes) : "";
    const FlashImage image{.name = utf8_from_path(path->filename()),
                           .bytes = std::move(file.bytes),
                           .sum = checksum,
                           .sha256 = digest};
    const std::uint16_t sum = image.sum;

    out << "firmware\n"
        << "   file      " << printable_text(image.name) << '\n'
        << "   size      " << image.bytes.size() << " bytes\n"
        << printf_text("   checksum  %04x   <- NuvoISP shows this too", sum) << '\n';
    if (production) out << "   sha-256   " << image.sha256 << '\n';

    if (auto expected = read_expected_checksum(o.expect_checksum)) {
        if (*expected != sum) {
            out.flush();
            setup.err << printf_text("REFUSING TO WRITE: this image sums to %04x, not %04x. "
                                     "Wrong or damaged file.",
                                     sum, *expected)
                      << std::endl;
            return 1;
        }
        out << "   verified against --expect-checksum\n";
    }

    const auto vid = read_usb_id("--vid", o.vid);
    const auto pid = read_usb_id("--pid", o.pid);
    const auto count = read_count(o.count);
    out.flush();

    // Opened once, before any unit is: a record that cannot be kept ends the run here.
    std::optional<AttemptRecord> record;
    if (!o.record.empty()) {
        record.emplace(path_from_utf8(o.record), image);
        if (!record->is_open()) {
            setup.err << record->open_error() << std::endl;
            return 1;
        }
    }

    if (o.all || o.watch) {
        // Standard output is set up for drawing in place only now, and put back as it was on
        // every way out of this block.
        std::optional<LiveTerminal> live;
        TerminalSizeFn terminal;
        if (setup.terminal) {
            terminal = *setup.terminal;
        } else if (live.emplace(); live->in_place()) {
            terminal = [&live] { return live->size(); };
        }
        const BenchSetup run{.out = out,
                             .err = setup.err,
                             .hid = setup.hid_library(),
                             .vid = vid,
                             .pid = pid,
                             .image = image,
                             .dry_run = !o.write,
                             .terminal = terminal,
                             .waits = setup.waits,
                             .record = record ? &*record : nullptr,
                             .count = count,
                             .write_command = write_command(o, image.sum)};
        return o.watch ? watch_for_units(run) : write_all_units(run);
    }

    isp::WriteSteps steps;
    // The opened ids or the listing of the bus, and the link's notes, each as it comes.
    steps.log = [&out](const std::string& line) { out << line << std::endl; };
    steps.identifying = [&out] { out << "\nunit\n"; };
    // What the unit will not say is shown as unavailable or left out: the write works the same
    // without it.
    steps.identity_required = false;
    steps.device_id = [&out](std::uint32_t id) {
        out << printf_text("   device id     0x%08x", id) << '\n';
    };
    steps.device_id_unavailable = [&out](const isp::ISPError& e) {
        out << "   device id     unavailable (" << e.what() << ")\n";
    };
    steps.bootloader = [&out](std::uint8_t version) {
        out << printf_text("   bootloader    0x%02x", version) << '\n';
    };
    steps.dry_run_ends = [&out, &o, sum] {
        out << "\nDRY RUN. Connected, read the unit, wrote nothing.\n"
            << "Add --write to flash. Recommended:\n"
            << "   " << write_command(o, sum) << std::endl;
    };
    steps.writing = [&out, &image] {
        out << "\nwriting " << image.bytes.size() << " bytes to APROM. Do not disconnect anything."
            << std::endl;
    };
    steps.progress = PercentageLine(out, percentage_open);
    steps.written = [&out, &percentage_open](double seconds) {
        out << printf_text("\n   done in %.1fs", seconds) << '\n';
        percentage_open = false;
    };
    steps.started = [&out] {
        out << "   told the unit to start the new firmware.\n"
            << "\nPower-cycle it WITHOUT holding the button, and check the version the software "
               "reports."
            << std::endl;
    };

    if (!record) {
        isp::write_sequence(setup.hid_library(), vid, pid, image.bytes, !o.write, steps,
                            setup.waits);
        return 0;
    }

    UnitStatus attempt{.attempt = 1, .started = WallClock::now()};
    keep_in(attempt, steps, image.bytes.size());
    const auto began = MonotonicClock::now();
    const auto ended = [&](UnitStep step, const std::string& failure) {
        attempt.step = step;
        attempt.failure = failure;
        attempt.seconds = Seconds(MonotonicClock::now() - began).count();
        record->add(attempt);
    };
    try {
        const bool written = isp::write_sequence(setup.hid_library(), vid, pid, image.bytes,
                                                 !o.write, steps, setup.waits);
        ended(written ? UnitStep::written : UnitStep::dry_run, "");
    } catch (const std::exception& e) {
        ended(UnitStep::failed, e.what());
        if (const auto why = record->failure()) setup.err << *why << '\n';
        throw;
    }
    if (const auto why = record->failure()) {
        setup.err << *why << std::endl;
        return 1;
    }
    return 0;
}

}  // namespace

int run_flasher(const FlasherOptions& options, const FlasherSetup& setup) {
    bool percentage_open = false;
    try {
        return flash_from_console(options, setup, percentage_open);
    } catch (const isp::ISPError& e) {
        // The empty line also ends a percentage line left open.
        setup.out.flush();
        setup.err << '\n' << printable_lines(e.what()) << std::endl;
    } catch (const std::exception& e) {
        setup.out.flush();
        if (percentage_open) setup.err << '\n';
        // A failure may quote a file, a path or the HID library's own words.
        setup.err << printable_lines(e.what()) << std::endl;
    }
    return 1;
}

}  // namespace zemro::bench_flasher
