// The directories from which the programs look up their data files.
#pragma once

#include <filesystem>

namespace zemro {

struct ProgramDirs {
    bool frozen = false;           // runs as an installed or copied program, not from a build tree
    std::filesystem::path here;    // the program's own files (the source tree's tools folder)
    std::filesystem::path root;    // parent of here (the source tree's root)
    std::filesystem::path bundle;  // data installed with the program; here when not installed
    std::filesystem::path beside;  // the executable's folder when installed; root otherwise
    // Where configuration files are kept: one user's folder and the machine's, each holding a
    // folder named CONFIG_FOLDER_NAME for this program. On Linux $XDG_CONFIG_HOME (else
    // ~/.config) and /etc; on Windows %APPDATA% and %ProgramData%. Empty when there is none.
    std::filesystem::path user_config;
    std::filesystem::path system_config;
};

// The program's own folder under user_config and system_config: "zemro-fwupdate" on Linux, as
// programs there name theirs, and "ZEMRO Firmware Update" on Windows, as the installer does.
extern const char* const CONFIG_FOLDER_NAME;

// The file that a build writes beside its executables. It holds the absolute path of the source
// root on one line, in UTF-8, so that nothing of the building machine is compiled into the
// programs. The path is written as the programs' own system sees it: a Windows build made on
// Linux and run under Wine names the root on Wine's drive Z: ("Z:\work\zemro").
inline constexpr const char* BUILD_TREE_MARKER = "zemro-build-tree";

// Decides the directories for an executable at `exe`. One with the build-tree marker beside it,
// naming an existing folder, is the build tree's and reads the source tree there; any other is
// frozen (installed or copied).
ProgramDirs locate_program_dirs(const std::filesystem::path& exe);

// Where an installed program keeps its data files, given the folder of its executable: that same
// folder on Windows, <prefix>/share/zemro-fwupdate on Linux.
std::filesystem::path installed_bundle_dir(const std::filesystem::path& beside);

// The user's configuration folder. On Linux $XDG_CONFIG_HOME when it is an absolute path, else
// $HOME/.config; on Windows %APPDATA% when it is an absolute path. Empty when there is none.
std::filesystem::path user_config_dir();

// The machine's configuration folder: /etc on Linux; on Windows %ProgramData% when it is an
// absolute path, else empty.
std::filesystem::path system_config_dir();

// The directories of the program at `exe` with the configuration folders that the environment
// names now: what program_dirs() computes once for the running program.
ProgramDirs program_dirs_for(const std::filesystem::path& exe);

// The running program's directories, computed on the first call from its own path and the
// environment.
const ProgramDirs& program_dirs();

// The path of the running executable.
std::filesystem::path executable_path();

}  // namespace zemro
