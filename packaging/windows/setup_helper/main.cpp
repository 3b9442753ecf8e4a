// zemro-setup-helper, which the setup carries and runs, never installs:
//   zemro-setup-helper FOLDER [URL]
// makes FOLDER the administrator's (machine_folder.h) and, with URL, writes the update address
// into it. Each thing it does is one line on standard output, which the setup's log shows. Exit
// status 0 when done, 1 with the reason on standard output otherwise, 2 for a bad command line.
#include "machine_folder.h"
#include "platform_text.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    const zemro::Utf8Arguments args(argc, argv);
    if (args.argc() != 2 && args.argc() != 3) {
        std::puts("usage: zemro-setup-helper FOLDER [URL]");
        return 2;
    }
    const auto log = [](const std::string& line) {
        std::puts(line.c_str());
        std::fflush(stdout);
    };
    const std::filesystem::path folder = zemro::path_from_utf8(args.argv()[1]);
    std::string failed = zemro::setup::prepare_machine_folder(folder, log);
    if (failed.empty() && args.argc() == 3)
        failed = zemro::setup::write_machine_address(folder, args.argv()[2], log);
    if (failed.empty()) return 0;
    log(failed);
    return 1;
}
