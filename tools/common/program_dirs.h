// The directories from which the programs look up their data files.
#pragma once

#include <filesystem>

namespace zemro {

struct ProgramDirs {
    bool frozen = false;               // runs as an installed or copied program, not from a build tree
    std::filesystem::path here;        // the program's own files (the source tree's tools folder)
    std::filesystem::path root;        // parent of here (the source tree's root)
    std::filesystem::path bundle;      // data installed with the program; here when not installed
    std::filesystem::path beside;      // the executable's folder when installed; root otherwise
};

// Decides the directories for an executable at `exe`. A program that runs from inside
// `build_dir` is the build tree's and reads the source tree at `source_dir`; any other is frozen.
ProgramDirs locate_program_dirs(const std::filesystem::path& exe,
                                const std::filesystem::path& build_dir,
                                const std::filesystem::path& source_dir);

// The running program's directories, computed on the first call from its own path and the
// source and build folders that the build recorded.
const ProgramDirs& program_dirs();

// The path of the running executable.
std::filesystem::path executable_path();

}  // namespace zemro
