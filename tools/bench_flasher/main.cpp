// zemro-isp, the bench flasher: writes a local image to a ZEMRO in upgrade mode.
#include "flasher.h"
#include "flasher_options.h"
#include "platform_text.h"

int main(int argc, char** argv) {
    // The image's path as typed, whatever its characters, also on Windows.
    const zemro::Utf8Arguments args(argc, argv);
    const zemro::Utf8Console console;
    const auto parsed = zemro::bench_flasher::parse_flasher_command_line(args.argc(), args.argv());
    if (!parsed.options) return parsed.status;
    return zemro::bench_flasher::run_flasher(*parsed.options);
}
