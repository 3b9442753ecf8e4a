#include "crash_report.h"

#include "program_dirs.h"

#include <cstdlib>
#include <fstream>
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
        if (c == '\\') out += "\\\\";
        else if (c == '\'') out += "\\'";
        else out += c;
    }
    return out + "'";
}

#ifdef _WIN32
std::wstring wide(const std::string& utf8) {
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}
#endif

void show_notice(const std::string& text) {
#ifdef _WIN32
    MessageBoxW(nullptr, wide(text).c_str(), L"ZEMRO Firmware Update", MB_OK | MB_ICONERROR);
#else
    // No message box here; a console user still sees where the details went.
    std::cerr << text << '\n';
#endif
}

}  // namespace

std::string crash_text(const std::string& exc_text, const std::vector<std::string>& argv,
                       bool frozen, const fs::path& beside) {
    std::string list = "[";
    for (std::size_t i = 0; i < argv.size(); ++i) list += (i ? ", " : "") + quoted(argv[i]);
    list += "]";
    return "ZEMRO Firmware Update did not start.\n\n"
           "argv:   " + list + "\n"
           "frozen: " + (frozen ? "True" : "False") + "\n"
           "beside: " + beside.string() + "\n\n" + exc_text;
}

std::string crash_notice(const std::string& exc_text, const std::string& path) {
    std::string text = "ZEMRO Firmware Update could not start.\n\n";
    if (!path.empty()) return text + "Details were written to\n" + path;
    // The beginning of the report, not its end.
    return text + exc_text.substr(0, 400);
}

std::string crash_report(const std::string& exc_text, const std::vector<std::string>& argv) {
    const char* temp = std::getenv("TEMP");
    const fs::path dir = temp && *temp ? fs::path(temp) : fs::path(".");
    std::string path = (dir / CRASH_FILE_NAME).string();
    {
        // Text mode: line breaks become the platform's line ends (CR LF on Windows).
        std::ofstream file(dir / CRASH_FILE_NAME, std::ios::out | std::ios::trunc);
        if (file) {
            const auto& dirs = program_dirs();
            file << crash_text(exc_text, argv, dirs.frozen, dirs.beside);
            file.flush();
        }
        if (!file) path.clear();
    }
    show_notice(crash_notice(exc_text, path));
    return path;
}

}  // namespace zemro::app
