#include "win32_dialogs.h"

#include "platform_text.h"

#include <commdlg.h>

#include <vector>

namespace zemro::win32 {

namespace {

// The dialogs' filter: "name (pattern)", NUL, "pattern", NUL for each type, and a closing NUL.
std::wstring filter(const std::vector<model::FileType>& types) {
    std::wstring text;
    for (const auto& [name, pattern] : types) {
        text += utf16_from_utf8(name + " (" + pattern + ")");
        text += L'\0';
        text += utf16_from_utf8(pattern);
        text += L'\0';
    }
    text += L'\0';
    return text;
}

// A buffer long enough for any path that Windows takes, holding `start` at first.
std::vector<wchar_t> path_buffer(const std::wstring& start = {}) {
    std::vector<wchar_t> buffer(32768, L'\0');
    std::copy(start.begin(), start.end(), buffer.begin());
    return buffer;
}

// Runs the open or save dialog, starting with `name` in its file name box; none when cancelled.
std::optional<std::string> file_dialog(HWND owner, const std::vector<model::FileType>& types,
                                       const std::string& name, const wchar_t* title,
                                       const wchar_t* extension, DWORD flags,
                                       BOOL(WINAPI* run)(OPENFILENAMEW*)) {
    const std::wstring types_text = filter(types);
    std::vector<wchar_t> path = path_buffer(utf16_from_utf8(name));
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = types_text.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = static_cast<DWORD>(path.size());
    dialog.lpstrTitle = title;
    dialog.lpstrDefExt = extension;
    dialog.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | flags;
    if (!run(&dialog)) return std::nullopt;
    return utf8_from_utf16(path.data());
}

}  // namespace

std::optional<std::string> Win32Dialogs::open_file(const std::string& title,
                                                   const std::vector<model::FileType>& types) {
    const std::wstring wide_title = utf16_from_utf8(title);
    return file_dialog(owner_, types, "", wide_title.c_str(), nullptr, OFN_FILEMUSTEXIST,
                       GetOpenFileNameW);
}

std::optional<std::string> Win32Dialogs::save_file(const std::string& name,
                                                   const std::string& extension,
                                                   const std::vector<model::FileType>& types) {
    std::wstring suffix = utf16_from_utf8(extension);
    if (!suffix.empty() && suffix.front() == L'.') suffix.erase(0, 1);
    // No title and no starting folder of its own; it asks before replacing a file.
    return file_dialog(owner_, types, name, nullptr, suffix.c_str(), OFN_OVERWRITEPROMPT,
                       GetSaveFileNameW);
}

bool Win32Dialogs::ask_ok_cancel(const std::string& title, const std::string& text) {
    return MessageBoxW(owner_, utf16_from_utf8(text).c_str(), utf16_from_utf8(title).c_str(),
                       MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}

}  // namespace zemro::win32
