// The updater's folder for the whole machine, %ProgramData%\ZEMRO Firmware Update, as the setup
// makes it. Windows lets every account add files and folders under %ProgramData%, so an account
// could make that folder, or an update-config.js in it, before the administrator does, and so
// choose the update address for every person of the machine. The setup therefore makes the folder
// the administrator's: a protected access list (nothing inherited from %ProgramData%), SYSTEM and
// Administrators with full control, Users with read and execute; whatever stands there that
// another account owns or may change is renamed aside first, and said in the setup's log. The
// update address of /URL= goes into a new file, never into one that is there.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace zemro::setup {

// The folder's access list, also passed on to what is made in it.
inline constexpr const wchar_t* FOLDER_ACCESS =
    L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";

// The file in the folder that holds the update address.
inline constexpr const wchar_t* CONFIG_FILE = L"update-config.js";

using LogFn = std::function<void(const std::string&)>;

// Makes `folder` the administrator's, as above, with one line to `log` for each thing renamed
// aside. Returns why that could not be done, a finished sentence; empty when it was.
std::string prepare_machine_folder(const std::filesystem::path& folder, const LogFn& log);

// Writes the update address `url` into CONFIG_FILE in `folder` as a new file, made beside it and
// moved into place, so that no file that stood there (nor one it is linked to) is written into.
// Returns why that could not be done; empty when it was.
std::string write_machine_address(const std::filesystem::path& folder, const std::string& url,
                                  const LogFn& log);

// The file's text for `url`: a comment line and the assignment, in CR LF lines.
std::string machine_address_text(const std::string& url);

}  // namespace zemro::setup
