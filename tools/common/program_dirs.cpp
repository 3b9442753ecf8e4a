#include "program_dirs.h"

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

bool inside(const fs::path& path, const fs::path& dir) {
    auto rel = path.lexically_relative(dir);
    return !rel.empty() && *rel.begin() != "..";
}

}  // namespace

ProgramDirs locate_program_dirs(const fs::path& exe, const fs::path& build_dir,
                                const fs::path& source_dir) {
    ProgramDirs dirs;
    const fs::path exe_path = normal(exe);
    if (!build_dir.empty() && inside(exe_path, normal(build_dir))) {
        dirs.frozen = false;
        dirs.root = normal(source_dir);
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

const ProgramDirs& program_dirs() {
    static const ProgramDirs dirs =
        locate_program_dirs(executable_path(), ZEMRO_BUILD_DIR, ZEMRO_SOURCE_DIR);
    return dirs;
}

}  // namespace zemro
