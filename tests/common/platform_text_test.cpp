// Paths and environment values as UTF-8, with names outside any one code page. On Linux they are
// bytes as they stand; on Windows they must come through UTF-16 whole, where the narrow
// conversions would turn them into question marks.
#include "platform_text.h"
#include "read_file.h"
#include "scoped_env.h"
#include "test_dir.h"
#include "write_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace zemro;

namespace {

// German, Russian and Japanese: no single Windows code page holds all three.
const char* const NAMES[] = {"Übungsraum", "Настройки", "ファームウェア", "plain"};

TEST(PlatformText, FoldersAndFilesWithAnyNameAreWrittenReadAndListed) {
    const fs::path top = test::fresh_test_dir("zemro-utf8");
    for (const std::string name : NAMES) {
        SCOPED_TRACE(name);
        const fs::path folder = top / path_from_utf8(name);
        fs::create_directories(folder);
        const fs::path file = folder / path_from_utf8(name + ".bin");
        EXPECT_EQ(write_whole_file(file, name), "");
        const FileContent read = read_whole_file(file);
        ASSERT_TRUE(read.ok()) << read.error;
        EXPECT_EQ(std::string(read.bytes.begin(), read.bytes.end()), name);

        EXPECT_EQ(utf8_from_path(file.filename()), name + ".bin");
        const std::string separator(1, static_cast<char>(fs::path::preferred_separator));
        EXPECT_EQ(utf8_from_path(file),
                  utf8_from_path(top) + separator + name + separator + name + ".bin");
        std::vector<std::string> listed;
        for (const auto& entry : fs::directory_iterator(folder))
            listed.push_back(utf8_from_path(entry.path().filename()));
        EXPECT_EQ(listed, std::vector<std::string>{name + ".bin"});
    }
    fs::remove_all(top);
}

TEST(PlatformText, EnvironmentValuesAreUtf8AndTellUnsetFromEmpty) {
    const char* const name = "ZEMRO_TEST_ENVIRONMENT_VALUE";
    for (const std::string value : NAMES) {
        const test::ScopedEnv env(name, value);
        EXPECT_EQ(environment_value(name), value);
    }
    {
        const test::ScopedEnv env(name, "");
        EXPECT_EQ(environment_value(name), "");
    }
    const test::ScopedEnv env(name, std::nullopt);
    EXPECT_EQ(environment_value(name), std::nullopt);
    // Longer than a first guess at the size.
    const std::string long_value(5000, 'x');
    const test::ScopedEnv long_env(name, long_value);
    EXPECT_EQ(environment_value(name), long_value);
}

TEST(PlatformText, ArgumentsEndWithANullAndNameThisProgramFirst) {
    const char* given[] = {"zemro-test", "--firmware", "Übungsraum/a.bin", nullptr};
    const Utf8Arguments args(3, given);
    ASSERT_GE(args.argc(), 1);
    EXPECT_EQ(args.argv()[args.argc()], nullptr);
#ifdef _WIN32
    // Read from the process's own wide command line, whatever argv says.
    EXPECT_NE(std::string(args.argv()[0]).find("common_tests"), std::string::npos);
#else
    ASSERT_EQ(args.argc(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_STREQ(args.argv()[i], given[i]);
#endif
}

}  // namespace
