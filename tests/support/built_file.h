// A file of the build that a test uses (a program, the simulated unit). The Windows tests get its
// path relative to the test program's own folder, because the build tree's path is a Linux one
// that means nothing to a Windows program; elsewhere the path is the file's own.
#pragma once

#ifdef _WIN32
#include <windows.h>
#endif

#include <filesystem>
#include <string>

namespace zemro::test {

inline std::filesystem::path built_file(const char* path) {
#ifdef _WIN32
    std::wstring self(MAX_PATH, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    return std::filesystem::path(self).parent_path() / path;
#else
    return path;
#endif
}

}  // namespace zemro::test
