// Install a firmware file: the only way to go back to an older version, so a confirmation names
// the file, its size and sum, both versions, and warns when the file is older than the unit's.
#include "updater.h"

#include "file_version.h"
#include "isp.h"
#include "platform_text.h"
#include "read_file.h"
#include "text_helpers.h"
#include "version.h"

#include <filesystem>

namespace zemro::ui {

void Updater::on_pick_file() {
    const auto path = dialogs->open_file("Choose a firmware file",
                                         {{"ZEMRO firmware", "*.bin"}, {"All files", "*.*"}});
    if (!path) return;

    // A file that cannot be read whole (gone, unreadable, failing media, not a regular file)
    // is named in the status line; nothing else changes.
    FileContent file = read_whole_file(path_from_utf8(*path));
    if (!file.ok()) {
        set_status("Could not read that file: " + file.error, "bad");
        return;
    }
    std::vector<std::uint8_t>& bytes = file.bytes;

    const std::string name = utf8_from_path(path_from_utf8(*path).filename());
    const std::string version = version_in_file_name(name);
    const std::string sum = printf_text("%04x", isp::checksum16(bytes));

    std::string question = "This will replace the firmware on your ZEMRO.\n\n"
                           "File:      " +
                           name +
                           "\n"
                           "Size:      " +
                           std::to_string(bytes.size()) +
                           " bytes\n"
                           "Checksum:  " +
                           sum +
                           "\n"
                           "On unit:   " +
                           (device_v.empty() ? "unknown" : device_v) +
                           "\n"
                           "Installing: " +
                           (version.empty() ? "unknown" : version) + "\n\n";
    if (!version.empty() && !device_v.empty() && update::newer(device_v, version))
        question += "THIS IS OLDER THAN WHAT IS ON YOUR UNIT. Going back a version is sometimes "
                    "right, but it is not an update.\n\n";
    question += "Continue?";
    if (!dialogs->ask_ok_cancel("Install a firmware file", question)) return;

    const std::size_t size = bytes.size();
    image = std::move(bytes);
    target = version;
    log("Chosen file: " + *path + " (" + std::to_string(size) + " bytes, checksum " + sum + ")");
    start([this] { job_write(); });
}

}  // namespace zemro::ui
