#include "update_address.h"

#include "callbacks.h"
#include "file_trust.h"
#include "platform_text.h"
#include "program_dirs.h"
#include "read_file.h"
#include "text_helpers.h"
#include "utf8.h"

#include <system_error>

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

namespace {

// What stands at `at` in JavaScript text, as far as the search for the assignment cares.
enum class Lexed { code, line_comment, block_comment, string };

// Where the comment or string that starts at `at` ends (just after it), for the quote, the
// comment markers or the backtick of a template. Strings end at their unescaped quote (a line
// break also ends a quoted one, as JavaScript allows none in it); an unclosed one runs to the end.
std::size_t end_of(std::string_view text, std::size_t at, Lexed kind) {
    switch (kind) {
        case Lexed::line_comment: {
            const std::size_t eol = text.find_first_of("\r\n", at + 2);
            return eol == std::string_view::npos ? text.size() : eol;
        }
        case Lexed::block_comment: {
            const std::size_t close = text.find("*/", at + 2);
            return close == std::string_view::npos ? text.size() : close + 2;
        }
        case Lexed::string: {
            const char quote = text[at];
            for (std::size_t i = at + 1; i < text.size(); ++i) {
                if (text[i] == '\\') {
                    ++i;
                } else if (text[i] == quote) {
                    return i + 1;
                } else if (quote != '`' && (text[i] == '\n' || text[i] == '\r')) {
                    return i;
                }
            }
            return text.size();
        }
        case Lexed::code: break;
    }
    return at + 1;
}

Lexed kind_at(std::string_view text, std::size_t at) {
    const char c = text[at];
    const char next = at + 1 < text.size() ? text[at + 1] : '\0';
    if (c == '/' && next == '/') return Lexed::line_comment;
    if (c == '/' && next == '*') return Lexed::block_comment;
    if (c == '"' || c == '\'' || c == '`') return Lexed::string;
    return Lexed::code;
}

// The address of an assignment whose name starts at `at`, or "" when none stands there.
std::string assignment_at(std::string_view text, std::size_t at, std::string_view name) {
    std::size_t i = at + name.size();
    while (i < text.size() && is_ascii_space(text[i])) ++i;
    if (i >= text.size() || text[i] != '=') return {};
    ++i;
    while (i < text.size() && is_ascii_space(text[i])) ++i;
    if (i >= text.size() || text[i] != '"') return {};
    const std::size_t close = text.find('"', i + 1);
    if (close == std::string_view::npos || close == i + 1) return {};
    return std::string(text.substr(i + 1, close - i - 1));
}

}  // namespace

std::string assigned_url(std::string_view text) {
    static constexpr std::string_view NAME = "ZEMRO_UPDATE_URL";
    std::size_t at = 0;
    while (at < text.size()) {
        // Comments and strings are stepped over whole: a name in them assigns nothing, and the
        // value's own "//" or "/*" starts no comment.
        if (const Lexed kind = kind_at(text, at); kind != Lexed::code) {
            at = end_of(text, at, kind);
            continue;
        }
        if (text.compare(at, NAME.size(), NAME) == 0) {
            if (std::string url = assignment_at(text, at, NAME); !url.empty()) return url;
            at += NAME.size();
            continue;
        }
        ++at;
    }
    return {};
}

std::string manifest_url(const fs::path& beside, const fs::path& root, const fs::path& bundle,
                         const fs::path& user_config, const fs::path& system_config,
                         const isp::LogFn& log) {
    for (const fs::path& candidate :
         CONFIG_CANDIDATES(beside, root, bundle, user_config, system_config)) {
        // A candidate that is missing is passed over without a word: most of them are.
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(candidate, ec))) continue;
        // One that another account could change is passed over with the reason: the address
        // decides which firmware goes onto the unit.
        if (const std::string why = why_untrusted(candidate); !why.empty()) {
            call_if_set(log, passed_over_line(candidate, why));
            continue;
        }
        // One that is unreadable or not a regular file is passed over too.
        const FileContent file = read_whole_file(candidate);
        const std::string text(file.bytes.begin(), file.bytes.end());
        if (!file.ok() || !valid_utf8(text)) continue;
        if (std::string url = assigned_url(text); !url.empty()) return url;
    }
    return std::string(FALLBACK_URL);
}

std::string manifest_url(const ProgramDirs& dirs, const isp::LogFn& log) {
    return manifest_url(dirs.beside, dirs.root, dirs.bundle, dirs.user_config, dirs.system_config,
                        log);
}

std::string manifest_url(const isp::LogFn& log) { return manifest_url(program_dirs(), log); }

}  // namespace zemro::update
