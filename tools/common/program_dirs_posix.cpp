// The program's folders as Linux lays them out: the executable's path from /proc, data under
// <prefix>/share, configuration under the XDG user folder and /etc.
#include "program_dirs.h"

#include "platform_text.h"

#include <system_error>

namespace fs = std::filesystem;

namespace zemro {

const char* const CONFIG_FOLDER_NAME = "zemro-fwupdate";

fs::path executable_path() {
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path() : p;
}

fs::path installed_bundle_dir(const fs::path& beside) {
    return beside.parent_path() / "share" / "zemro-fwupdate";
}

fs::path user_config_dir() {
    // A relative XDG_CONFIG_HOME is to be ignored, as the XDG base directory rules say.
    if (const auto xdg = environment_value("XDG_CONFIG_HOME"); xdg && fs::path(*xdg).is_absolute())
        return *xdg;
    if (const auto home = environment_value("HOME"); home && !home->empty())
        return fs::path(*home) / ".config";
    return {};
}

fs::path system_config_dir() { return "/etc"; }

}  // namespace zemro
