/*
 * Does the load, init, error, exit and unload sequence with the Windows loader, turning the
 * library's UTF-16 error text into UTF-8 while the library is still loaded.
 */
#include "library_start.h"

#include "platform_text.h"

#include <windows.h>

namespace zemro::test {

OwnStart start_on_its_own(const std::filesystem::path& library) {
    OwnStart result;
    // With this flag, Windows looks for the library's own dependencies in the library's folder
    // rather than the test program's.
    HMODULE h = LoadLibraryExW(library.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!h) return result;
    const auto init =
        reinterpret_cast<int (*)()>(reinterpret_cast<void*>(GetProcAddress(h, "hid_init")));
    const auto exit =
        reinterpret_cast<int (*)()>(reinterpret_cast<void*>(GetProcAddress(h, "hid_exit")));
    const auto error = reinterpret_cast<const wchar_t* (*)(void*)>(
        reinterpret_cast<void*>(GetProcAddress(h, "hid_error")));
    if (init && exit && error) {
        result.loaded = true;
        result.started = init() == 0;
        if (!result.started) {
            const wchar_t* why = error(nullptr);
            result.reason = utf8_from_utf16(why ? why : L"");
        }
        exit();
    }
    FreeLibrary(h);
    return result;
}

}  // namespace zemro::test
