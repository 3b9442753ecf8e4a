// The program's folders as a Windows program finds them: the build-tree marker holds a Windows
// path, an installed program keeps its data beside itself, and the update address is looked up
// beside the program, in the folder above it, then in the person's %APPDATA% and the machine's
// %ProgramData%.
#include "platform_text.h"
#include "program_dirs.h"
#include "scoped_env.h"
#include "test_dir.h"
#include "update_address.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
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

TEST(ProgramDirsOfThisBuild, TheMarkerCMakeWroteNamesTheSourceTreeAndTheConfigFoldersAreWindows) {
    const auto& dirs = zemro::program_dirs();
    EXPECT_FALSE(dirs.frozen) << utf8_from_path(dirs.beside);
    EXPECT_TRUE(fs::exists(dirs.here / "common" / "program_dirs.h"));
    // Wine, like Windows, sets both for every process.
    EXPECT_EQ(dirs.user_config, path_from_utf8(*zemro::environment_value("APPDATA")));
    EXPECT_EQ(dirs.system_config, path_from_utf8(*zemro::environment_value("ProgramData")));

    const fs::path file = fs::path("WebPages2") / "js" / "update-config.js";
    const fs::path own = fs::path("ZEMRO Firmware Update") / "update-config.js";
    EXPECT_EQ(zemro::update::CONFIG_CANDIDATES(),
              (std::vector<fs::path>{dirs.beside / file, dirs.root / file, dirs.bundle / file,
                                     dirs.user_config / own, dirs.system_config / own}));
}

// The address an installed updater finds, for each set of files in its places: the companion's
// folder beside the program and above it, the person's %APPDATA% and the machine's %ProgramData%
// (as IT departments and the installer's /URL fill it). The environment is read as the program
// reads it at its start.
TEST_F(ProgramDirsOnWindows, AnInstalledUpdaterSearchesItsPlacesInOrder) {
    const fs::path bin = top_ / "ZEMRO" / "bin";
    const fs::path appdata = top_ / path_from_utf8("Roaming Jürgen");
    const fs::path programdata = top_ / "ProgramData";
    const fs::path companion = fs::path("WebPages2") / "js" / "update-config.js";
    const fs::path own = fs::path("ZEMRO Firmware Update") / "update-config.js";
    const struct Place {
        const char* name;
        fs::path file;
    } places[] = {{"beside", bin / companion},
                  {"above", top_ / "ZEMRO" / companion},
                  {"appdata", appdata / own},
                  {"programdata", programdata / own}};

    const auto assignment = [](const std::string& place) {
        return "var ZEMRO_UPDATE_URL = \"https://" + place + ".example/latest.json\";\n";
    };
    const std::string no_assignment = "// the address is set elsewhere\n";
    const std::string fallback(zemro::update::FALLBACK_URL);

    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;  // place, text
        std::optional<std::string> appdata_env = "set", programdata_env = "set";
        std::string expected;  // the place whose address wins; "" for the built-in address
    };
    const Case cases[] = {
        {"nothing anywhere", {}, "set", "set", ""},
        {"the machine's file alone",
         {{"programdata", assignment("programdata")}},
         "set",
         "set",
         "programdata"},
        {"the person's file before the machine's",
         {{"appdata", assignment("appdata")}, {"programdata", assignment("programdata")}},
         "set",
         "set",
         "appdata"},
        {"the companion's folder above before the person's",
         {{"above", assignment("above")}, {"appdata", assignment("appdata")}},
         "set",
         "set",
         "above"},
        {"beside the program first of all",
         {{"beside", assignment("beside")},
          {"above", assignment("above")},
          {"appdata", assignment("appdata")},
          {"programdata", assignment("programdata")}},
         "set",
         "set",
         "beside"},
        {"a file without an assignment is passed over",
         {{"appdata", no_assignment}, {"programdata", assignment("programdata")}},
         "set",
         "set",
         "programdata"},
        {"no APPDATA",
         {{"appdata", assignment("appdata")}, {"programdata", assignment("programdata")}},
         std::nullopt,
         "set",
         "programdata"},
        {"a relative APPDATA is not used",
         {{"appdata", assignment("appdata")}, {"programdata", assignment("programdata")}},
         "Roaming",
         "set",
         "programdata"},
        {"no ProgramData", {{"programdata", assignment("programdata")}}, "set", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const Place& p : places) fs::remove_all(p.file.parent_path());
        for (const auto& [name, text] : c.files)
            for (const Place& p : places)
                if (p.name == name) {
                    fs::create_directories(p.file.parent_path());
                    std::ofstream(p.file, std::ios::binary) << text;
                }
        const auto value = [](const std::optional<std::string>& v, const fs::path& folder) {
            return v == "set" ? std::optional<std::string>(utf8_from_path(folder)) : v;
        };
        const zemro::test::ScopedEnv user("APPDATA", value(c.appdata_env, appdata));
        const zemro::test::ScopedEnv machine("ProgramData", value(c.programdata_env, programdata));

        const auto dirs = zemro::program_dirs_for(bin / "zemro-fwupdate.exe");
        const std::string expected =
            c.expected.empty() ? fallback : "https://" + c.expected + ".example/latest.json";
        EXPECT_EQ(zemro::update::manifest_url(dirs), expected);
    }
}

}  // namespace
