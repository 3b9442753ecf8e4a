#include "program_dirs.h"

#include <gtest/gtest.h>

using zemro::locate_program_dirs;

TEST(ProgramDirs, BuildTreeReadsTheSourceTree) {
    auto d = locate_program_dirs("/src/zemro/build/bin/zemro-fwupdate", "/src/zemro/build",
                                 "/src/zemro");
    EXPECT_FALSE(d.frozen);
    EXPECT_EQ(d.root, "/src/zemro");
    EXPECT_EQ(d.here, "/src/zemro/tools");
    EXPECT_EQ(d.bundle, "/src/zemro/tools");
    EXPECT_EQ(d.beside, "/src/zemro");
}

TEST(ProgramDirs, AnInstalledCopyIsFrozen) {
    for (const char* build : {"/src/zemro/build", "/src/zemro/build/bin/zemro-fwupdate-other", ""}) {
        auto d = locate_program_dirs("/opt/zemro/bin/zemro-fwupdate", build, "/src/zemro");
        EXPECT_TRUE(d.frozen);
        EXPECT_EQ(d.beside, "/opt/zemro/bin");
        EXPECT_EQ(d.here, "/opt/zemro/bin");
        EXPECT_EQ(d.root, "/opt/zemro");
        EXPECT_EQ(d.bundle, "/opt/zemro/share/zemro-fwupdate");
    }
    // A sibling folder whose name merely starts like the build folder is not inside it.
    EXPECT_TRUE(locate_program_dirs("/src/zemro/build2/bin/x", "/src/zemro/build", "/src/zemro").frozen);
}
