// How a program tells a build from an installed copy: by the marker the build writes beside its
// executables, on a temporary tree that holds a "source", a build and an install prefix.
#include "program_dirs.h"
#include "test_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace fs = std::filesystem;
using zemro::locate_program_dirs;

namespace {

class ProgramDirs : public ::testing::Test {
protected:
    void SetUp() override {
        top_ = zemro::test::fresh_test_dir("zemro-dirs");
        for (const char* d : {"src/tools", "src/build/bin", "prefix/bin"})
            fs::create_directories(top_ / d);
    }
    void TearDown() override { fs::remove_all(top_); }

    void mark(const fs::path& bin, const std::string& text) {
        std::ofstream(bin / zemro::BUILD_TREE_MARKER, std::ios::binary) << text;
    }

    fs::path top_;
};

TEST_F(ProgramDirs, MarkedBuildFolderReadsTheSourceTree) {
    mark(top_ / "src/build/bin", (top_ / "src").string() + "\n");
    const auto d = locate_program_dirs(top_ / "src/build/bin/zemro-fwupdate");
    EXPECT_FALSE(d.frozen);
    EXPECT_EQ(d.root, top_ / "src");
    EXPECT_EQ(d.here, top_ / "src/tools");
    EXPECT_EQ(d.bundle, top_ / "src/tools");
    EXPECT_EQ(d.beside, top_ / "src");
}

TEST_F(ProgramDirs, WithoutAUsableMarkerTheProgramIsFrozen) {
    // No marker; one naming a folder that is gone; one with a relative path; an empty one.
    for (const char* marker : {"", "/nonexistent/zemro-source\n", "src\n", "\n"}) {
        SCOPED_TRACE(marker);
        fs::remove(top_ / "prefix/bin" / zemro::BUILD_TREE_MARKER);
        if (*marker) mark(top_ / "prefix/bin", marker);
        const auto d = locate_program_dirs(top_ / "prefix/bin/zemro-fwupdate");
        EXPECT_TRUE(d.frozen);
        EXPECT_EQ(d.beside, top_ / "prefix/bin");
        EXPECT_EQ(d.here, top_ / "prefix/bin");
        EXPECT_EQ(d.root, top_ / "prefix");
        EXPECT_EQ(d.bundle, top_ / "prefix/share/zemro-fwupdate");
    }
    // The marker counts only beside the executable, not in a folder above it.
    mark(top_ / "prefix", (top_ / "src").string());
    EXPECT_TRUE(locate_program_dirs(top_ / "prefix/bin/zemro-fwupdate").frozen);
}

TEST(UserConfigDir, IsXdgConfigHomeWhenAbsoluteElseDotConfigInHome) {
    const auto keep = [](const char* name) -> std::optional<std::string> {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    const auto xdg = keep("XDG_CONFIG_HOME"), home = keep("HOME");
    const struct {
        const char* xdg;  // nullptr: unset
        const char* home;
        const char* dir;
    } cases[] = {
        {"/x/config", "/home/p", "/x/config"},
        {nullptr, "/home/p", "/home/p/.config"},
        {"", "/home/p", "/home/p/.config"},
        {"relative/config", "/home/p", "/home/p/.config"},
        {nullptr, nullptr, ""},
        {nullptr, "", ""},
    };
    for (const auto& c : cases) {
        const auto set = [](const char* name, const char* value) {
            value ? ::setenv(name, value, 1) : ::unsetenv(name);
        };
        set("XDG_CONFIG_HOME", c.xdg);
        set("HOME", c.home);
        EXPECT_EQ(zemro::user_config_dir(), fs::path(c.dir))
            << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
    }
    xdg ? ::setenv("XDG_CONFIG_HOME", xdg->c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
    home ? ::setenv("HOME", home->c_str(), 1) : ::unsetenv("HOME");
}

TEST(ProgramDirsOfThisBuild, TheTestProgramsRunFromTheBuildTree) {
    EXPECT_FALSE(zemro::program_dirs().frozen);
    EXPECT_TRUE(fs::exists(zemro::program_dirs().here / "common" / "program_dirs.h"));
    // The configuration folders of a Linux install, the update address's last two places.
    EXPECT_EQ(zemro::program_dirs().system_config, "/etc");
    EXPECT_EQ(zemro::program_dirs().user_config, zemro::user_config_dir());
}

}  // namespace
