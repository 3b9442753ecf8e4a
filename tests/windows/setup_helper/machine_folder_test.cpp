// The machine's folder as the setup makes it, on folders of the test's own: what another account
// made or may change is renamed aside and said, and the update address goes into a new file. Wine
// shows every file as the running account's, with an access list made from its mode, so "another
// account may change it" is made here by giving every account full control.
#include "machine_folder.h"

#include "built_file.h"
#include "file_trust.h"
#include "platform_text.h"
#include "run_program.h"
#include "test_dir.h"

#include <gtest/gtest.h>

#include <windows.h>
// After windows.h, which they build on.
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace zemro::setup;

namespace {

void open_to_everyone(const fs::path& p) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        L"D:(A;;FA;;;WD)", SDDL_REVISION_1, &sd, nullptr));
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted);
    std::wstring name = p.wstring();
    EXPECT_EQ(SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                    nullptr, dacl, nullptr),
              ERROR_SUCCESS);
    LocalFree(sd);
    ASSERT_EQ(zemro::why_untrusted(p), "every account may change it.");
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        names.push_back(zemro::utf8_from_path(e.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

std::string text_of(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class MachineFolder : public ::testing::Test {
protected:
    void SetUp() override {
        top = zemro::test::fresh_test_dir("zemro-machine-folder");
        folder = top / "ZEMRO Firmware Update";
    }
    void TearDown() override { fs::remove_all(top); }

    LogFn log() {
        return [this](const std::string& line) { lines.push_back(line); };
    }

    fs::path top, folder;
    std::vector<std::string> lines;
};

TEST_F(MachineFolder, IsMadeForTheAdministratorAndKeepsWhatIsTheirs) {
    ASSERT_EQ(prepare_machine_folder(folder, log()), "");
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(zemro::why_untrusted(folder), "");
    // An address that IT put there stays, and so does the folder, once more.
    std::ofstream(folder / "update-config.js", std::ios::binary)
        << "ZEMRO_UPDATE_URL = \"https://it.example/\";\n";
    ASSERT_EQ(prepare_machine_folder(folder, log()), "");
    EXPECT_EQ(text_of(folder / "update-config.js"),
              "ZEMRO_UPDATE_URL = \"https://it.example/\";\n");
    EXPECT_TRUE(lines.empty()) << lines.front();
}

TEST_F(MachineFolder, WhatAnotherAccountMayChangeIsRenamedAsideAndSaid) {
    fs::create_directories(folder);
    const fs::path planted = folder / "update-config.js";
    std::ofstream(planted, std::ios::binary)
        << "ZEMRO_UPDATE_URL = \"https://planted.example/\";\n";
    open_to_everyone(planted);
    ASSERT_EQ(prepare_machine_folder(folder, log()), "");
    EXPECT_FALSE(fs::exists(planted));
    EXPECT_EQ(text_of(folder / "update-config.js.moved-aside"),
              "ZEMRO_UPDATE_URL = \"https://planted.example/\";\n");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "moved aside " + zemro::utf8_from_path(planted) +
                            ", since every account may change it. It is now " +
                            zemro::utf8_from_path(planted) + ".moved-aside.");

    // A file in the folder's place: it goes aside, under the next free name, and the folder comes.
    fs::remove_all(folder);
    std::ofstream(folder) << "not a folder";
    std::ofstream(top / "ZEMRO Firmware Update.moved-aside") << "taken";
    lines.clear();
    ASSERT_EQ(prepare_machine_folder(folder, log()), "");
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(text_of(top / "ZEMRO Firmware Update.moved-aside-2"), "not a folder");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(", since it is not a folder. It is now "), std::string::npos)
        << lines[0];
}

// The address goes into a new file: one that stood there, and whatever it is linked to, are never
// written into.
TEST_F(MachineFolder, TheAddressGoesIntoANewFile) {
    ASSERT_EQ(prepare_machine_folder(folder, log()), "");
    const fs::path victim = top / "victim.txt";
    std::ofstream(victim, std::ios::binary) << "keep me\n";
    ASSERT_TRUE(CreateHardLinkW((folder / "update-config.js").c_str(), victim.c_str(), nullptr));
    ASSERT_EQ(write_machine_address(folder, "https://updates.example/latest.json", log()), "");
    EXPECT_EQ(text_of(victim), "keep me\n");
    EXPECT_EQ(text_of(folder / "update-config.js"),
              machine_address_text("https://updates.example/latest.json"));
    EXPECT_EQ(machine_address_text("https://u.example/"),
              "// The update address of ZEMRO Firmware Update for every person of this machine, "
              "written by its setup.\r\nZEMRO_UPDATE_URL = \"https://u.example/\";\r\n");
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"update-config.js"});
    EXPECT_EQ(write_machine_address(folder, "https://a.example/\";evil()//", log()),
              "The update address may hold no double quote, backslash or control character.");
}

// The program the setup runs: each thing it did is a line of its output.
TEST_F(MachineFolder, TheSetupsHelperProgramSaysWhatItDid) {
    const Finished f =
        run_program(zemro::test::built_file(ZEMRO_SETUP_HELPER_EXE),
                    {zemro::utf8_from_path(folder), "https://updates.example/latest.json"}, {});
    EXPECT_EQ(f.status, 0) << f.out;
    EXPECT_EQ(f.out, "wrote the update address https://updates.example/latest.json into " +
                         zemro::utf8_from_path(folder / "update-config.js") + ".\n");
    EXPECT_EQ(run_program(zemro::test::built_file(ZEMRO_SETUP_HELPER_EXE), {}, {}).status, 2);
}

}  // namespace
