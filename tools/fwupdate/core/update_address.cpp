#include "update_address.h"

#include "program_dirs.h"
#include "read_file.h"
#include "text_helpers.h"
#include "utf8.h"

namespace fs = std::filesystem;

namespace zemro::update {

// Made from the build's host setting: "https://<host>/latest.json", or "" without a host.
const std::string_view FALLBACK_URL = ZEMRO_FALLBACK_URL;

std::vector<fs::path> CONFIG_CANDIDATES(const fs::path& beside, const fs::path& root,
                                        const fs::path& bundle) {
    const fs::path file = fs::path("WebPages2") / "js" / "update-config.js";
    return {beside / file, root / file, bundle / file};
}

std::vector<fs::path> CONFIG_CANDIDATES() {
    const ProgramDirs& dirs = program_dirs();
    return CONFIG_CANDIDATES(dirs.beside, dirs.root, dirs.bundle);
}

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

std::string manifest_url(const fs::path& beside, const fs::path& root, const fs::path& bundle) {
    for (const fs::path& candidate : CONFIG_CANDIDATES(beside, root, bundle)) {
        // A candidate that is missing, unreadable or not a regular file is passed over.
        const FileContent file = read_whole_file(candidate);
        const std::string text(file.bytes.begin(), file.bytes.end());
        if (!file.ok() || !valid_utf8(text)) continue;
        if (std::string url = assigned_url(text); !url.empty()) return url;
    }
    return std::string(FALLBACK_URL);
}

std::string manifest_url() {
    const ProgramDirs& dirs = program_dirs();
    return manifest_url(dirs.beside, dirs.root, dirs.bundle);
}

}  // namespace zemro::update
