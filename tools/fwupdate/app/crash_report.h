// What the updater leaves behind when it cannot start: a crash file in the temporary directory
// and a notice for the person.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zemro::app {

inline constexpr const char* CRASH_FILE_NAME = "zemro-firmware-update-crash.txt";

// The crash file's text: heading, the argument list, the directories and the error report.
std::string crash_text(const std::string& exc_text, const std::vector<std::string>& argv,
                       bool frozen, const std::filesystem::path& beside);

// Writes the crash file into TEMP (the current directory when TEMP is unset or empty), shows the
// notice and returns the file's path, or empty text when no file was written.
std::string crash_report(const std::string& exc_text, const std::vector<std::string>& argv);

// The notice's text for a file at `path` (empty when none was written).
std::string crash_notice(const std::string& exc_text, const std::string& path);

// Shows the notice. The program's own is a message box on Windows and a line on standard error
// elsewhere; a test that must not wait for a person puts its own in place.
using NoticeHook = void (*)(const std::string& text);

// Puts `hook` in place of the notice (the program's own again for nullptr); returns the one that
// was in place.
NoticeHook replace_crash_notice(NoticeHook hook);

}  // namespace zemro::app
