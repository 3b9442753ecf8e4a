// The program's folders as Windows lays them out: the executable's path from the system, data
// beside the executable, configuration under the person's roaming application data
// (%APPDATA%) and the machine's (%ProgramData%), where an IT department can put a file for every
// person of the machine.
#include "program_dirs.h"

#include "platform_text.h"

#include <windows.h>

#include <string>

namespace fs = std::filesystem;

namespace zemro {

namespace {

// The folder an environment variable names, when it names an absolute path; a relative or empty
// value would make the lookup depend on the current folder.
fs::path absolute_folder_from(const char* name) {
    const auto value = environment_value(name);
    if (!value || value->empty()) return {};
    fs::path folder = path_from_utf8(*value);
    return folder.is_absolute() ? folder : fs::path();
}

}  // namespace

const char* const CONFIG_FOLDER_NAME = "ZEMRO Firmware Update";

fs::path executable_path() {
    std::wstring buffer(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    buffer.resize(n);
    return fs::path(buffer);
}

fs::path installed_bundle_dir(const fs::path& beside) { return beside; }

fs::path user_config_dir() { return absolute_folder_from("APPDATA"); }

fs::path system_config_dir() { return absolute_folder_from("ProgramData"); }

}  // namespace zemro
