#include "program_dirs.h"

#include "platform_text.h"
#include "read_file.h"

#include <optional>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace zemro {

namespace {

fs::path normal(const fs::path& p) {
    std::error_code ec;
    fs::path canonical = fs::weakly_canonical(p, ec);
    return (ec ? fs::absolute(p) : canonical).lexically_normal();
}

// The source root that a build-tree marker in `dir` names, when it names an existing folder.
std::optional<fs::path> marked_source_root(const fs::path& dir) {
    const FileContent marker = read_whole_file(dir / BUILD_TREE_MARKER);
    if (!marker.ok()) return std::nullopt;
    std::string text(marker.bytes.begin(), marker.bytes.end());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const fs::path root = path_from_utf8(text);
    std::error_code ec;
    if (!root.is_absolute() || !fs::is_directory(root, ec)) return std::nullopt;
    return root;
}

}  // namespace

ProgramDirs locate_program_dirs(const fs::path& exe) {
    ProgramDirs dirs;
    const fs::path exe_path = normal(exe);
    if (const auto source_root = marked_source_root(exe_path.parent_path())) {
        dirs.frozen = false;
        dirs.root = normal(*source_root);
        dirs.here = dirs.root / "tools";
        dirs.bundle = dirs.here;
        dirs.beside = dirs.root;
        return dirs;
    }
    dirs.frozen = true;
    dirs.beside = exe_path.parent_path();
    dirs.here = dirs.beside;
    dirs.root = dirs.here.parent_path();
#ifdef _WIN32
    dirs.bundle = dirs.beside;
#else
    dirs.bundle = dirs.root / "share" / "zemro-fwupdate";
#endif
    return dirs;
}

fs::path executable_path() {
#ifdef _WIN32
    wchar_t buffer[32768];
    DWORD n = GetModuleFileNameW(nullptr, buffer, 32768);
    return fs::path(std::wstring(buffer, n));
#else
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path() : p;
#endif
}

fs::path user_config_dir() {
#ifdef _WIN32
    return {};
#else
    // A relative XDG_CONFIG_HOME is to be ignored, as the XDG base directory rules say.
    if (const auto xdg = environment_value("XDG_CONFIG_HOME"); xdg && fs::path(*xdg).is_absolute())
        return *xdg;
    if (const auto home = environment_value("HOME"); home && !home->empty())
        return fs::path(*home) / ".config";
    return {};
#endif
}

const ProgramDirs& program_dirs() {
    static const ProgramDirs dirs = [] {
        ProgramDirs found = locate_program_dirs(executable_path());
        found.user_config = user_config_dir();
#ifndef _WIN32
        found.system_config = "/etc";
#endif
        return found;
    }();
    return dirs;
}

}  // namespace zemro
