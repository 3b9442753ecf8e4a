#include "crash_report.h"

#include "platform_text.h"
#include "program_dirs.h"
#include "text_helpers.h"
#include "write_file.h"

#include <iostream>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace zemro::app {

namespace {

// One argument as a quoted item, backslashes doubled: 'C:\\Tools\\updater.exe'.
std::string quoted(const std::string& arg) {
    std::string out = "'";
    for (char c : arg) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\'')
            out += "\\'";
        else
            out += c;
    }
    return out + "'";
}

void show_notice(const std::string& text) {
#ifdef _WIN32
    MessageBoxW(nullptr, utf16_from_utf8(text).c_str(), L"ZEMRO Firmware Update",
                MB_OK | MB_ICONERROR);
#else
    // No message box here; a console user still sees where the details went.
    std::cerr << printable_lines(text) << '\n';
#endif
}

NoticeHook g_notice = &show_notice;

}  // namespace

NoticeHook replace_crash_notice(NoticeHook hook) {
    const NoticeHook earlier = g_notice;
    g_notice = hook ? hook : &show_notice;
    return earlier;
}

std::string crash_text(const std::string& exc_text, const std::vector<std::string>& argv,
                       bool frozen, const fs::path& beside) {
    std::string list = "[";
    for (std::size_t i = 0; i < argv.size(); ++i) list += (i ? ", " : "") + quoted(argv[i]);
    list += "]";
    return "ZEMRO Firmware Update did not start.\n\n"
           "argv:   " +
           list +
           "\n"
           "frozen: " +
           (frozen ? "True" : "False") +
           "\n"
           "beside: " +
           utf8_from_path(beside) + "\n\n" + exc_text;
}

std::string crash_notice(const std::string& exc_text, const std::string& path) {
    std::string text = "ZEMRO Firmware Update could not start.\n\n";
    if (!path.empty()) return text + "Details were written to\n" + path;
    // The beginning of the report, not its end, counted in characters and never cut inside one:
    // a half character would show as a replacement sign.
    return text + std::string(utf8_prefix(exc_text, 400));
}

std::string crash_report(const std::string& exc_text, const std::vector<std::string>& argv) {
    const auto temp = environment_value("TEMP");
    const fs::path dir = temp && !temp->empty() ? path_from_utf8(*temp) : fs::path(".");
    const fs::path file = dir / CRASH_FILE_NAME;
    const auto& dirs = program_dirs();
    // TEMP may be a folder that others can write to: the report goes into a new file of its own
    // that then takes the name, replacing a link planted there rather than following it, and a
    // reader never sees half a report. On failure nothing of it is left behind. It holds paths and
    // the command line, so only its owner may read it, whatever a file at that name allowed.
    const std::string why = replace_with_new_file(
        file, with_platform_line_ends(crash_text(exc_text, argv, dirs.frozen, dirs.beside)),
        NewFileAccess::owner_only);
    const std::string path = why.empty() ? utf8_from_path(file) : std::string();
    g_notice(crash_notice(exc_text, path));
    return path;
}

}  // namespace zemro::app
