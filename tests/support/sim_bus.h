// A fresh simulated unit for each test: its own state folder, every ZEMRO_SIM_ setting cleared,
// and a check at the end that the unit saw nothing off the allow list and no write outside APROM.
// The test program runs with LD_LIBRARY_PATH pointing at the simulated HID library; on Windows it
// is built with ZEMRO_SIMUNIT_DLL, the simulated unit's hidapi.dll (see built_file.h), which it
// names in ZEMRO_HIDAPI.
#pragma once

#include "built_file.h"
#include "hid_library.h"
#include "read_file.h"
#include "test_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#ifndef _WIN32
extern char** environ;
#endif

namespace zemro::test {

#ifdef _WIN32
inline char** environment() { return _environ; }
inline void set_env(const char* name, const std::string& value) { _putenv_s(name, value.c_str()); }
// An empty value removes the variable.
inline void unset_env(const char* name) { _putenv_s(name, ""); }
#else
inline char** environment() { return environ; }
inline void set_env(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }
inline void unset_env(const char* name) { unsetenv(name); }
#endif

// The real (simulated) HID library with opens (by ids and by path) and closes counted, to show
// that every handle that was opened is closed again. A test that must see when a handle closes
// among the lines it records sets `closing`, which is told just before each close.
struct CountedHid {
    static inline const hid::Api* real = nullptr;
    static inline int opens = 0;
    static inline int closes = 0;
    static inline std::function<void()> closing;

    static hid_device* open(unsigned short vid, unsigned short pid, const wchar_t* serial) {
        hid_device* d = real->open(vid, pid, serial);
        if (d) ++opens;
        return d;
    }
    static hid_device* open_path(const char* path) {
        hid_device* d = real->open_path(path);
        if (d) ++opens;
        return d;
    }
    static void close(hid_device* d) {
        if (closing) closing();
        ++closes;
        real->close(d);
    }
    static hid::Api make() {
        real = hid::api();
        opens = closes = 0;
        closing = nullptr;
        hid::Api api = *real;
        api.open = &open;
        api.open_path = &open_path;
        api.close = &close;
        return api;
    }
};

class SimBus : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<std::string> names;
        for (char** e = environment(); *e; ++e) {
            std::string entry = *e;
            if (entry.rfind("ZEMRO_SIM_", 0) == 0)
                names.push_back(entry.substr(0, entry.find('=')));
        }
        for (const auto& n : names) unset_env(n.c_str());
#ifdef ZEMRO_SIMUNIT_DLL
        set_env("ZEMRO_HIDAPI", built_file(ZEMRO_SIMUNIT_DLL).string());
#endif
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        state_ = std::filesystem::temp_directory_path() /
                 ("zemro-sim-" + std::to_string(getpid()) + "-" + info->test_suite_name() + "-" +
                  info->name());
        std::filesystem::remove_all(state_);
        set_env("ZEMRO_SIM_STATE", state_.string());
        ASSERT_NE(hid::api(), nullptr) << "the simulated HID library did not load";
        hid_ = CountedHid::make();
    }

    void TearDown() override {
        EXPECT_FALSE(std::filesystem::exists(state_ / "violations.log")) << read("violations.log");
        EXPECT_EQ(CountedHid::opens, CountedHid::closes) << "a HID handle was left open";
        std::filesystem::remove_all(state_);
    }

    static void set(const char* name, const std::string& value) { set_env(name, value); }

    std::string read(const char* name) const {
        const FileContent file = read_whole_file(state_ / name);
        return std::string(file.bytes.begin(), file.bytes.end());
    }

    const hid::Api* hid() const { return &hid_; }

    std::filesystem::path state_;
    hid::Api hid_{};
};

}  // namespace zemro::test
