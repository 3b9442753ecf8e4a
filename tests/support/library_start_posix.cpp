/*
 * Loads the library, looks up three of its functions by name and runs them in order: init, the
 * error text if init failed, then exit. The text is copied out as UTF-8 before the library is
 * unloaded, so the result never points into it. A file that does not load, or lacks one of the
 * three, leaves `loaded` false and `reason` empty.
 */
#include "library_start.h"

#include <dlfcn.h>

#include <cstdint>

namespace zemro::test {

namespace {

// The library's wide text as UTF-8 (UTF-32 code points here).
std::string utf8(const wchar_t* text) {
    std::string out;
    for (; text && *text; ++text) {
        const auto c = static_cast<std::uint32_t>(*text);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // U+20AC comes here: 0xE0 | 0x2, 0x80 | 0x02 and 0x80 | 0x2C give E2 82 AC.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace

OwnStart start_on_its_own(const std::filesystem::path& library) {
    OwnStart result;
    void* h = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) return result;
    const auto init = reinterpret_cast<int (*)()>(dlsym(h, "hid_init"));
    const auto exit = reinterpret_cast<int (*)()>(dlsym(h, "hid_exit"));
    const auto error = reinterpret_cast<const wchar_t* (*)(void*)>(dlsym(h, "hid_error"));
    if (init && exit && error) {
        result.loaded = true;
        result.started = init() == 0;
        if (!result.started) result.reason = utf8(error(nullptr));
        // This is the library's hid_exit, not the C exit(), and it runs after a failed init too.
        exit();
    }
    dlclose(h);
    return result;
}

}  // namespace zemro::test
