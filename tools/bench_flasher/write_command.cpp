#include "write_command.h"

#include "flasher_command.h"
#include "text_helpers.h"

namespace zemro::bench_flasher {

std::string write_command(const FlasherOptions& options, std::uint16_t sum) {
    using isp::shell_word;
    std::string command = isp::bench_flasher_command();
    // Without --firmware the newest image in vendor/firmware is taken again; the checksum makes
    // sure it is the same.
    if (!options.firmware.empty()) command += " --firmware " + shell_word(options.firmware);
    if (const auto vid = read_usb_id("--vid", options.vid))
        command += printf_text(" --vid 0x%04x", *vid);
    if (const auto pid = read_usb_id("--pid", options.pid))
        command += printf_text(" --pid 0x%04x", *pid);
    if (options.all) command += " --all";
    if (options.watch) command += " --watch";
    if (!options.count.empty()) command += " --count " + shell_word(options.count);
    if (!options.record.empty()) command += " --record " + shell_word(options.record);
    return command + printf_text(" --expect-checksum %04x --write", sum);
}

}  // namespace zemro::bench_flasher
