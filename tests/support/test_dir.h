// A fresh folder for the running test.
#pragma once

#include <gtest/gtest.h>

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

#include <filesystem>
#include <string>
#include <string_view>

namespace zemro::test {

// An empty folder named for `prefix`, this process and the running test; whatever an earlier run
// left there is removed first. The test removes it when it ends.
inline std::filesystem::path fresh_test_dir(std::string_view prefix) {
    const auto dir = std::filesystem::temp_directory_path() /
                     (std::string(prefix) + "-" + std::to_string(::getpid()) + "-" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace zemro::test
