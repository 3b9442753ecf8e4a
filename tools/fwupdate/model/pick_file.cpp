// Install a firmware file: the only way to go back to an older version, so a confirmation names
// the file, its size and sum, both versions, and warns when the file is older than the unit's.
#include "window_model.h"

#include "file_version.h"
#include "isp.h"
#include "platform_text.h"
#include "read_file.h"
#include "text_helpers.h"
#include "version.h"

#include <filesystem>

namespace zemro::model {

void WindowModel::on_pick_file() {
    // The file button is disabled while a job runs, which may read the image: a click that still
    // reaches here then does nothing.
    if (shown_.job_running) return;
    const auto path = dialogs_->open_file("Choose a firmware file",
                                          {{"ZEMRO firmware", "*.bin"}, {"All files", "*.*"}});
    if (!path) return;

    // A file that cannot be read whole (gone, unreadable, failing media, not a regular file)
    // is named in the status line; nothing else changes.
    FileContent file = read_whole_file(path_from_utf8(*path));
    if (!file.ok()) {
        set_status("Could not read that file: " + file.error, State::bad);
        return;
    }
    std::vector<std::uint8_t>& bytes = file.bytes;

    const std::string name = utf8_from_path(path_from_utf8(*path).filename());
    const std::string version = version_in_file_name(name);
    const std::string sum = printf_text("%04x", isp::checksum16(bytes));
    const std::string on_unit = device_version();

    std::string question = "This will replace the firmware on your ZEMRO.\n\n";
    question += "File:      " + name + "\n";
    question += "Size:      " + std::to_string(bytes.size()) + " bytes\n";
    question += "Checksum:  " + sum + "\n";
    question += "On unit:   " + (on_unit.empty() ? std::string("unknown") : on_unit) + "\n";
    question += "Installing: " + (version.empty() ? std::string("unknown") : version) + "\n\n";
    if (!version.empty() && !on_unit.empty() && update::newer(on_unit, version))
        question += "THIS IS OLDER THAN WHAT IS ON YOUR UNIT. Going back a version is sometimes "
                    "right, but it is not an update.\n\n";
    question += "Continue?";
    if (!dialogs_->ask_ok_cancel("Install a firmware file", question)) return;

    const std::size_t size = bytes.size();
    session_->choose_image(std::move(bytes), version);
    log("Chosen file: " + *path + " (" + std::to_string(size) + " bytes, checksum " + sum + ")");
    start(&UpdateSession::job_write);
}

}  // namespace zemro::model
