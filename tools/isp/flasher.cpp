/*
 * Runs one flashing session on the console: it picks and reads an image, sums it, opens the unit,
 * shows its identity and writes only when asked. The file and checksum checks come before the
 * device is opened, so a missing image or a wrong sum ends the run without touching a unit. Those
 * checks return 1 themselves, while exceptions from any stage end in run_flasher, which prints
 * them and returns the same status. The shared percentage_open flag tells its general handler
 * whether a redrawn line still needs a line break.
 */
#include "flasher.h"

#include "isp.h"
#include "newest_firmware.h"
#include "open_device.h"
#include "read_file.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <vector>

namespace fs = std::filesystem;

namespace zemro::isp {

namespace {

// Text beyond 255 characters is cut off, so this suits short lines of bounded fields, not paths or
// error messages.
std::string printf_text(const char* format, auto... values) {
    char text[256];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

// Set while a percentage line waits for its line break, so an error message starts on a line
// of its own.
bool percentage_open = false;

// The percentage line, redrawn in place only when the whole percentage changes.
class PercentageLine {
public:
    void operator()(std::size_t done, std::size_t total) {
        // Multiplying before dividing keeps the fraction: 77336 of 208660 bytes gives 7733600 /
        // 208660 = 37. A total of 0 is divided as 1.
        const int percent = static_cast<int>(done * 100 / (total ? total : 1));
        if (percent == last_) return;
        last_ = percent;
        std::cout << printf_text("\r   %3d%%  %6zu / %zu bytes", percent, done, total) << std::flush;
        percentage_open = true;
    }

private:
    // No real percentage is negative, so the first call always draws, even at 0%.
    int last_ = -1;
};

int flash_from_console(const FlasherOptions& o) {
    std::optional<fs::path> path =
        o.firmware.empty() ? newest_firmware() : std::optional<fs::path>(o.firmware);
    std::error_code ec;
    // With the error code passed in, a path that cannot be examined counts as no regular file
    // instead of throwing.
    if (!path || !fs::is_regular_file(*path, ec)) {
        std::cerr << "no firmware image. Put one in vendor/firmware or pass --firmware." << std::endl;
        return 1;
    }
    const FileContent file = read_whole_file(*path);
    if (!file.ok()) {
        std::cerr << "Could not read the firmware image " << path->string() << ": " << file.error
                  << std::endl;
        return 1;
    }
    const std::vector<std::uint8_t>& image = file.bytes;
    const std::uint16_t sum = checksum16(image);

    std::cout << "firmware\n"
              << "   file      " << path->filename().string() << '\n'
              << "   size      " << image.size() << " bytes\n"
              << printf_text("   checksum  %04x   <- NuvoISP shows this too", sum) << '\n';

    // Without an expected checksum the run goes on unverified; the sum printed above is then the
    // only check, made by eye.
    if (auto expected = read_expected_checksum(o.expect_checksum)) {
        if (*expected != sum) {
            std::cout.flush();
            std::cerr << printf_text("REFUSING TO WRITE: this image sums to %04x, not %04x. Wrong "
                                     "or damaged file.",
                                     sum, *expected)
                      << std::endl;
            return 1;
        }
        std::cout << "   verified against --expect-checksum\n";
    }

    const auto vid = read_usb_id("--vid", o.vid);
    const auto pid = read_usb_id("--pid", o.pid);
    std::cout.flush();

    // Closed when this function is left, whichever way.
    std::unique_ptr<hid::Device> dev = open_device(vid, pid);
    // Declared after dev, whose device it refers to, so it is destroyed before the device is
    // closed.
    ISP isp(*dev, [](const std::string& line) { std::cout << line << std::endl; });
    isp.connect();

    std::cout << "\nunit\n";
    // An ISPError here is only reported: a unit that does not give its id can still be written.
    try {
        std::cout << printf_text("   device id     0x%08x", isp.device_id()) << '\n';
    } catch (const ISPError& e) {
        std::cout << "   device id     unavailable (" << e.what() << ")\n";
    }
    try {
        std::cout << printf_text("   bootloader    0x%02x", isp.fw_version()) << '\n';
    } catch (const ISPError&) {
        // The version is only for show; without it the write works the same.
    }

    if (!o.write) {
        std::cout << "\nDRY RUN. Connected, read the unit, wrote nothing.\n"
                  << "Add --write to flash. Recommended:\n"
                  << "   " << BENCH_FLASHER_COMMAND
                  << printf_text(" --expect-checksum %04x --write", sum) << std::endl;
        return 0;
    }

    std::cout << "\nwriting " << image.size() << " bytes to APROM. Do not disconnect anything."
              << std::endl;
    const auto started = std::chrono::steady_clock::now();
    isp.write_aprom(image, 0, PercentageLine{});
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    std::cout << printf_text("\n   done in %.1fs", took.count()) << '\n';
    // Cleared only once the line break is out; if the write throws, the flag stays set for the
    // handler in run_flasher.
    percentage_open = false;

    // Comes after write_aprom has returned, so an exception during the write leaves the unit
    // without the order to start a partial image.
    isp.run_aprom();
    std::cout << "   told the unit to start the new firmware.\n"
              << "\nPower-cycle it WITHOUT holding the button, and check the version the software "
                 "reports."
              << std::endl;
    return 0;
}

}  // namespace

int run_flasher(const FlasherOptions& options) {
    try {
        return flash_from_console(options);
    } catch (const ISPError& e) {
        // The empty line also ends a percentage line left open.
        std::cout.flush();
        std::cerr << '\n' << e.what() << std::endl;
    } catch (const std::exception& e) {
        std::cout.flush();
        if (percentage_open) std::cerr << '\n';
        std::cerr << e.what() << std::endl;
    }
    return 1;
}

}  // namespace zemro::isp
