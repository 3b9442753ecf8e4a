#include "crash_report.h"

#include "program_dirs.h"

#include <cstdlib>
#include <fstream>
#include <iostream>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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

#ifdef _WIN32
// Text mode: line breaks become the platform's line ends (CR LF).
bool write_report(const fs::path& path, const std::string& text) {
    std::ofstream file(path, std::ios::out | std::ios::trunc);
    if (file) {
        file << text;
        file.flush();
    }
    return static_cast<bool>(file);
}
#else
// The temporary directory may be one that others can write to, so a link planted at the report's
// name must not lead us into another file. The report is written whole into a new file of our own
// beside it (created exclusively, so nothing planted is opened) and then renamed over the name,
// which replaces a link there rather than its target; a reader never sees half a report. On
// failure nothing of ours is left behind.
bool write_report(const fs::path& path, const std::string& text) {
    std::string temp = path.string() + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    bool ok = true;
    for (std::size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else
            ok = n < 0 && errno == EINTR;
    }
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}
#endif

}  // namespace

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
           beside.string() + "\n\n" + exc_text;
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
    const auto& dirs = program_dirs();
    if (!write_report(dir / CRASH_FILE_NAME, crash_text(exc_text, argv, dirs.frozen, dirs.beside)))
        path.clear();
    show_notice(crash_notice(exc_text, path));
    return path;
}

}  // namespace zemro::app
