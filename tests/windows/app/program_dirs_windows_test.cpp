// The program's folders as a Windows program finds them: the build-tree marker holds a Windows
// path, an installed program keeps its data beside itself, and there is no per-user or machine
// configuration folder, so the update address is looked up beside the program, at the root and
// in the bundle only.
#include "platform_text.h"
#include "program_dirs.h"
#include "test_dir.h"
#include "update_address.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace fs = std::filesystem;
using zemro::locate_program_dirs;
using zemro::path_from_utf8;
using zemro::utf8_from_path;

namespace {

class ProgramDirsOnWindows : public ::testing::Test {
protected:
    void SetUp() override {
        top_ = zemro::test::fresh_test_dir("zemro-dirs");
        src_ = top_ / path_from_utf8("Quellen Übung");
        for (const fs::path& d : {src_ / "tools", src_ / "build" / "bin", top_ / "ZEMRO" / "bin"})
            fs::create_directories(d);
    }
    void TearDown() override { fs::remove_all(top_); }

    void mark(const fs::path& bin, const std::string& text) {
        std::ofstream(bin / zemro::BUILD_TREE_MARKER, std::ios::binary) << text;
    }

    fs::path top_, src_;
};

TEST_F(ProgramDirsOnWindows, MarkerWithAWindowsPathReadsTheSourceTree) {
    const fs::path bin = src_ / "build" / "bin";
    std::string forward = utf8_from_path(src_);
    for (char& c : forward)
        if (c == '\\') c = '/';
    // As CMake writes it here (backslashes) and as a native build writes it (slashes), with the
    // line end of either system.
    for (const std::string& marker : {utf8_from_path(src_) + "\n", forward + "\r\n"}) {
        SCOPED_TRACE(marker);
        mark(bin, marker);
        const auto d = locate_program_dirs(bin / "zemro-fwupdate.exe");
        EXPECT_FALSE(d.frozen);
        EXPECT_EQ(utf8_from_path(d.root), utf8_from_path(src_));
        EXPECT_EQ(d.here, src_ / "tools");
        EXPECT_EQ(d.bundle, d.here);
        EXPECT_EQ(d.beside, d.root);
    }
}

TEST_F(ProgramDirsOnWindows, InstalledProgramKeepsItsDataBesideItself) {
    const fs::path bin = top_ / "ZEMRO" / "bin";
    // No marker; one with a Linux path, which names nothing on Windows; a relative one.
    for (const char* marker : {"", "/work/zemro\n", "Quellen\n"}) {
        SCOPED_TRACE(marker);
        fs::remove(bin / zemro::BUILD_TREE_MARKER);
        if (*marker) mark(bin, marker);
        const auto d = locate_program_dirs(bin / "zemro-fwupdate.exe");
        EXPECT_TRUE(d.frozen);
        EXPECT_EQ(d.beside, bin);
        EXPECT_EQ(d.here, bin);
        EXPECT_EQ(d.bundle, bin);
        EXPECT_EQ(d.root, top_ / "ZEMRO");
    }
}

TEST(ProgramDirsOfThisBuild, TheMarkerCMakeWroteNamesTheSourceTreeAndNoConfigFolderIsUsed) {
    const auto& dirs = zemro::program_dirs();
    EXPECT_FALSE(dirs.frozen) << utf8_from_path(dirs.beside);
    EXPECT_TRUE(fs::exists(dirs.here / "common" / "program_dirs.h"));
    EXPECT_TRUE(dirs.user_config.empty());
    EXPECT_TRUE(dirs.system_config.empty());
    EXPECT_TRUE(zemro::user_config_dir().empty());

    const fs::path file = fs::path("WebPages2") / "js" / "update-config.js";
    EXPECT_EQ(zemro::update::CONFIG_CANDIDATES(),
              (std::vector<fs::path>{dirs.beside / file, dirs.root / file, dirs.bundle / file}));
}

}  // namespace
