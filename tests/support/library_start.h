// What a HID library file says when it is loaded and started on its own, outside the programs
// under test: their messages about a library that does not start are compared with it, so the
// tests hold whatever the library's own words are.
#pragma once

#include <filesystem>
#include <string>

namespace zemro::test {

struct OwnStart {
    bool loaded = false;   // the file loaded and has hid_init and hid_error
    bool started = false;  // hid_init succeeded
    std::string reason;    // when it did not start: hid_error(NULL) as UTF-8
};

OwnStart start_on_its_own(const std::filesystem::path& library);

}  // namespace zemro::test
