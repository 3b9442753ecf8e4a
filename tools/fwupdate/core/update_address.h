// The update address: where the manifest is published. The companion application keeps it in
// its "WebPages2/js/update-config.js", so that both programs read the same manifest. Where the
// updater is installed without the companion, a person or the machine's administrator puts an
// update-config.js of the same form into the program's configuration folder. When no such file
// gives one, the address built into the program is used. The address decides which firmware is
// written to the unit, so a file counts only when no other account can change it (file_trust.h).
#pragma once

#include "isp.h"
#include "program_dirs.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zemro::update {

// The built-in address, "https://<host>/latest.json" for the host this build was made for, or
// "" when the build names no host.
extern const std::string_view FALLBACK_URL;

// The configuration files tried in order: WebPages2/js/update-config.js under the program's
// BESIDE, ROOT and BUNDLE directories, then <CONFIG_FOLDER_NAME>/update-config.js under one
// user's configuration folder and under the machine's (on Linux ~/.config and /etc, on Windows
// %APPDATA% and %ProgramData%). An empty folder adds no candidate.
std::vector<std::filesystem::path> CONFIG_CANDIDATES();
std::vector<std::filesystem::path> CONFIG_CANDIDATES(const ProgramDirs& dirs);
std::vector<std::filesystem::path> CONFIG_CANDIDATES(
    const std::filesystem::path& beside, const std::filesystem::path& root,
    const std::filesystem::path& bundle, const std::filesystem::path& user_config = {},
    const std::filesystem::path& system_config = {});

// The text between the double quotes of the first `ZEMRO_UPDATE_URL = "..."` in `text`, taken as
// it stands (no trimming, no unescaping); "" when there is none. Whatever stands before the name
// does not matter (a declaration, an object prefix); an assignment inside a `//` or `/* */`
// comment, or a name inside a string, assigns nothing; empty quotes do not count either.
std::string assigned_url(std::string_view text);

// The update address: the first candidate file that no other account can change, that is
// readable and valid UTF-8 and holds the assignment gives it; otherwise FALLBACK_URL. A file that
// another account could change is passed over with one line to `log` that names it and the
// reason. Reads the files afresh on every call.
std::string manifest_url(const isp::LogFn& log = {});
std::string manifest_url(const ProgramDirs& dirs, const isp::LogFn& log = {});
std::string manifest_url(const std::filesystem::path& beside, const std::filesystem::path& root,
                         const std::filesystem::path& bundle,
                         const std::filesystem::path& user_config = {},
                         const std::filesystem::path& system_config = {},
                         const isp::LogFn& log = {});

}  // namespace zemro::update
