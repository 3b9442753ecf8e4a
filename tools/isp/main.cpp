// zemro-isp, the bench flasher: writes a local image to a ZEMRO in upgrade mode.
#include "flasher.h"
#include "flasher_options.h"

int main(int argc, char** argv) {
    const auto parsed = zemro::isp::parse_flasher_command_line(argc, argv);
    if (!parsed.options) return parsed.status;
    return zemro::isp::run_flasher(*parsed.options);
}
