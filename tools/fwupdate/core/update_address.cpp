#include "update_address.h"

#include "platform_text.h"
#include "program_dirs.h"
#include "read_file.h"
#include "text_helpers.h"
#include "utf8.h"

namespace fs = std::filesystem;

namespace zemro::update {

// Made from the build's host setting: "https://<host>/latest.json", or "" without a host.
const std::string_view FALLBACK_URL = ZEMRO_FALLBACK_URL;

std::vector<fs::path> CONFIG_CANDIDATES(const fs::path& beside, const fs::path& root,
                                        const fs::path& bundle, const fs::path& user_config,
                                        const fs::path& system_config) {
    const fs::path file = fs::path("WebPages2") / "js" / "update-config.js";
    std::vector<fs::path> candidates = {beside / file, root / file, bundle / file};
    // One user's file comes before the machine's, as a user's settings do everywhere else.
    const fs::path own = path_from_utf8(CONFIG_FOLDER_NAME) / "update-config.js";
    for (const fs::path& dir : {user_config, system_config})
        if (!dir.empty()) candidates.push_back(dir / own);
    return candidates;
}

std::vector<fs::path> CONFIG_CANDIDATES(const ProgramDirs& dirs) {
    return CONFIG_CANDIDATES(dirs.beside, dirs.root, dirs.bundle, dirs.user_config,
                             dirs.system_config);
}

std::vector<fs::path> CONFIG_CANDIDATES() { return CONFIG_CANDIDATES(program_dirs()); }

std::string assigned_url(std::string_view text) {
    static constexpr std::string_view NAME = "ZEMRO_UPDATE_URL";
    for (std::size_t at = text.find(NAME); at != std::string_view::npos;
         at = text.find(NAME, at + 1)) {
        std::size_t i = at + NAME.size();
        while (i < text.size() && is_ascii_space(text[i])) ++i;
        if (i >= text.size() || text[i] != '=') continue;
        ++i;
        while (i < text.size() && is_ascii_space(text[i])) ++i;
        if (i >= text.size() || text[i] != '"') continue;
        const std::size_t close = text.find('"', i + 1);
        if (close == std::string_view::npos || close == i + 1) continue;
        return std::string(text.substr(i + 1, close - i - 1));
    }
    return {};
}

std::string manifest_url(const fs::path& beside, const fs::path& root, const fs::path& bundle,
                         const fs::path& user_config, const fs::path& system_config) {
    for (const fs::path& candidate :
         CONFIG_CANDIDATES(beside, root, bundle, user_config, system_config)) {
        // A candidate that is missing, unreadable or not a regular file is passed over.
        const FileContent file = read_whole_file(candidate);
        const std::string text(file.bytes.begin(), file.bytes.end());
        if (!file.ok() || !valid_utf8(text)) continue;
        if (std::string url = assigned_url(text); !url.empty()) return url;
    }
    return std::string(FALLBACK_URL);
}

std::string manifest_url(const ProgramDirs& dirs) {
    return manifest_url(dirs.beside, dirs.root, dirs.bundle, dirs.user_config, dirs.system_config);
}

std::string manifest_url() { return manifest_url(program_dirs()); }

}  // namespace zemro::update
