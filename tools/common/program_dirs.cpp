/*
 * Works out where a program's data and configuration lie, starting from the path of its
 * executable. A readable marker beside the executable selects the source tree; otherwise the
 * folders follow from the executable's own. The configuration folders are added afterwards, and
 * the running program's result is kept for later calls.
 */
#include "program_dirs.h"

#include "platform_text.h"
#include "read_file.h"

#include <optional>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace zemro {

namespace {

fs::path normal(const fs::path& p) {
    std::error_code ec;
    // Resolves symbolic links, so a program started through a link is judged by the folder it
    // really lies in.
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
    // An empty marker gives an empty path, which is not absolute, so it is turned down here too.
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
    // On Linux, /usr/bin/x gives beside and here /usr/bin, root /usr and bundle
    // /usr/share/zemro-fwupdate.
    dirs.bundle = installed_bundle_dir(dirs.beside);
    return dirs;
}

ProgramDirs program_dirs_for(const fs::path& exe) {
    ProgramDirs dirs = locate_program_dirs(exe);
    dirs.user_config = user_config_dir();
    dirs.system_config = system_config_dir();
    return dirs;
}

const ProgramDirs& program_dirs() {
    // Initialized once, even with several threads calling; later changes to the environment are
    // not seen.
    static const ProgramDirs dirs = program_dirs_for(executable_path());
    return dirs;
}

}  // namespace zemro
