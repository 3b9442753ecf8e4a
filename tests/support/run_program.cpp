// What starting a program looks like on every platform; the rest is in run_program_posix.cpp and
// run_program_windows.cpp.
#include "run_program.h"

#include "read_file.h"

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    const zemro::FileContent file = zemro::read_whole_file(path);
    return std::string(file.bytes.begin(), file.bytes.end());
}

Finished run_program(const fs::path& exe, const std::vector<std::string>& args,
                     const std::map<std::string, std::optional<std::string>>& env,
                     const fs::path& cwd) {
    Started started = start_program(exe, args, env, cwd);
    return finish(started);
}
