// Finding the update address in the companion application's update-config.js, on a temporary
// tree that stands for the BESIDE, ROOT and BUNDLE folders and the user's and the machine's
// configuration folders.
#include "update_address.h"
#include "test_dir.h"
#ifndef _WIN32
#include "accounts.h"
#endif

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace zemro::update;

namespace {

// The program's own folder under a configuration folder, as each system names it.
#ifdef _WIN32
const fs::path OWN_FOLDER = "ZEMRO Firmware Update";
#else
const fs::path OWN_FOLDER = "zemro-fwupdate";
#endif

class UpdateAddress : public ::testing::Test {
protected:
    void SetUp() override {
        top_ = zemro::test::fresh_test_dir("zemro-addr");
        for (const char* d : {"beside", "root", "bundle", "home-config", "etc"})
            fs::create_directories(top_ / d);
    }
    void TearDown() override { fs::remove_all(top_); }

    void write(const char* dir, const std::string& text) {
        const fs::path file = top_ / dir / "WebPages2" / "js" / "update-config.js";
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }
    void write_linux(const char* dir, const std::string& text) {
        const fs::path file = top_ / dir / OWN_FOLDER / "update-config.js";
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }
    std::string url() {
        return manifest_url(top_ / "beside", top_ / "root", top_ / "bundle", top_ / "home-config",
                            top_ / "etc");
    }

    fs::path top_;
};

TEST_F(UpdateAddress, CandidatesAreTheProgramsFoldersThenTheUsersThenTheMachines) {
    const fs::path tail = fs::path("WebPages2") / "js" / "update-config.js";
    const fs::path own = OWN_FOLDER / "update-config.js";
    EXPECT_EQ(CONFIG_CANDIDATES("/b", "/r", "/u", "/home/p/.config", "/etc"),
              (std::vector<fs::path>{"/b" / tail, "/r" / tail, "/u" / tail, "/home/p/.config" / own,
                                     "/etc" / own}));
    // Without a user's folder (no HOME, no APPDATA), or without either, those places are left out.
    EXPECT_EQ(CONFIG_CANDIDATES("/b", "/r", "/u", "", "/etc"),
              (std::vector<fs::path>{"/b" / tail, "/r" / tail, "/u" / tail, "/etc" / own}));
    EXPECT_EQ(CONFIG_CANDIDATES("/b", "/r", "/u"),
              (std::vector<fs::path>{"/b" / tail, "/r" / tail, "/u" / tail}));
}

TEST_F(UpdateAddress, TheUsersFileThenTheMachinesComeAfterTheProgramsFolders) {
    write_linux("etc", "ZEMRO_UPDATE_URL = \"https://etc.example/\"");
    EXPECT_EQ(url(), "https://etc.example/");
    // Read with the same rules: a file without a valid assignment is passed over.
    write_linux("home-config", "ZEMRO_UPDATE_URL = 'https://single.example/'");
    EXPECT_EQ(url(), "https://etc.example/");
    write_linux("home-config", "ZEMRO_UPDATE_URL = \"https://user.example/\"");
    EXPECT_EQ(url(), "https://user.example/");
    write("bundle", "ZEMRO_UPDATE_URL = \"https://bundle.example/\"");
    EXPECT_EQ(url(), "https://bundle.example/");
}

TEST_F(UpdateAddress, FirstCandidateWithAnAssignmentWins) {
    write("beside", "// the address lives elsewhere\nvar other = \"x\";\n");
    write("root", "const ZEMRO_UPDATE_URL = \"https://root.example/latest.json\";\n");
    write("bundle", "const ZEMRO_UPDATE_URL = \"https://bundle.example/latest.json\";\n");
    EXPECT_EQ(url(), "https://root.example/latest.json");

    write("beside", "window.ZEMRO_UPDATE_URL=\"https://beside.example/m.json\"");
    EXPECT_EQ(url(), "https://beside.example/m.json");
}

TEST_F(UpdateAddress, FileWithAnInvalidByteAnywhereIsPassedOver) {
    // The assignment itself is plain ASCII; the bad byte stands far after it.
    write("beside", "ZEMRO_UPDATE_URL = \"https://beside.example/\";\n// caf\xE9\n");
    write("root", "ZEMRO_UPDATE_URL = \"https://root.example/\"; // caf\xC3\xA9\n");
    EXPECT_EQ(url(), "https://root.example/");
}

TEST_F(UpdateAddress, UnreadableCandidateIsPassedOver) {
    // A folder where the file should be cannot be read as a file.
    fs::create_directories(top_ / "beside" / "WebPages2" / "js" / "update-config.js");
    write("bundle", "ZEMRO_UPDATE_URL = \"https://bundle.example/\"");
    EXPECT_EQ(url(), "https://bundle.example/");
}

TEST_F(UpdateAddress, NothingFoundGivesTheBuiltInAddress) {
    write("root", "ZEMRO_UPDATE_URL = 'https://single.example/'");
    // The build's host setting, as the build was given it: no host gives no address at all.
    const std::string host = ZEMRO_TEST_UPDATE_HOST;
    EXPECT_EQ(url(), host.empty() ? "" : "https://" + host + "/latest.json");
}

#ifndef _WIN32
// A file that another account could change is passed over with one line that names it and the
// reason, and the next place is tried; a missing one is passed over without a word.
TEST_F(UpdateAddress, AFileThatAnotherAccountCouldChangeIsPassedOverWithItsReason) {
    ZEMRO_SKIP_UNLESS_ROOT();
    using zemro::test::OTHER;
    const auto place = [&](const char* dir) {
        return top_ / dir / "WebPages2" / "js" / "update-config.js";
    };
    write("beside", "ZEMRO_UPDATE_URL = \"https://planted.example/\";");
    ASSERT_EQ(::chown(place("beside").c_str(), OTHER, OTHER), 0);
    write("root", "ZEMRO_UPDATE_URL = \"https://rewritten.example/\";");
    fs::permissions(place("root"), fs::perms::others_write, fs::perm_options::add);
    write_linux("home-config", "ZEMRO_UPDATE_URL = \"https://own.example/\";");
    write_linux("etc", "ZEMRO_UPDATE_URL = \"https://machine.example/\";");

    std::vector<std::string> lines;
    const auto url = [&] {
        lines.clear();
        return manifest_url(top_ / "beside", top_ / "root", top_ / "bundle", top_ / "home-config",
                            top_ / "etc", [&](const std::string& line) { lines.push_back(line); });
    };
    EXPECT_EQ(url(), "https://own.example/");
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "passed over " + place("beside").string() + ": it belongs to " +
                      zemro::test::account_text(OTHER) + ", not to you or to root.",
                  "passed over " + place("root").string() + ": every account may change it."}));

    // The user's own folder handed to another account: the machine's file gives the address.
    ASSERT_EQ(::chown((top_ / "home-config" / OWN_FOLDER).c_str(), OTHER, OTHER), 0);
    EXPECT_EQ(url(), "https://machine.example/");
    EXPECT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines.back(), "passed over " +
                                (top_ / "home-config" / OWN_FOLDER / "update-config.js").string() +
                                ": the folder " + (top_ / "home-config" / OWN_FOLDER).string() +
                                " above it belongs to " + zemro::test::account_text(OTHER) +
                                ", not to you or to root.");
}
#endif

TEST(AssignedUrl, ReadsTheFirstDoubleQuotedAssignment) {
    struct Case {
        const char* text;
        const char* url;
    };
    const Case cases[] = {
        {"var ZEMRO_UPDATE_URL = \"https://a/\";", "https://a/"},
        {"ZEMRO_UPDATE_URL=\"https://a/\"", "https://a/"},
        {"ZEMRO_UPDATE_URL \t\n=\r\n  \"https://a/\"", "https://a/"},
        // Single quotes and empty quotes are not assignments; the search goes on.
        {"ZEMRO_UPDATE_URL = 'https://single/';\nZEMRO_UPDATE_URL = \"https://b/\"", "https://b/"},
        {"ZEMRO_UPDATE_URL = \"\";\nZEMRO_UPDATE_URL = \"https://c/\"", "https://c/"},
        // A comment assigns nothing, nor does a name inside a string.
        {"// old server: ZEMRO_UPDATE_URL = \"https://old/\";\nZEMRO_UPDATE_URL = \"https://new/\"",
         "https://new/"},
        {"/* ZEMRO_UPDATE_URL = \"https://old/\";\n*/ ZEMRO_UPDATE_URL = \"https://new/\"",
         "https://new/"},
        {"x = 1; /* ZEMRO_UPDATE_URL = \"https://old/\"", ""},
        {"ZEMRO_UPDATE_URL = /* later */ \"https://a/\"", ""},
        {"note = 'ZEMRO_UPDATE_URL = \"https://old/\"';\nZEMRO_UPDATE_URL = \"https://new/\"",
         "https://new/"},
        {"t = `ZEMRO_UPDATE_URL = \"https://old/\"\n`; ZEMRO_UPDATE_URL = \"https://new/\"",
         "https://new/"},
        {"s = \"it's // not a comment\"; ZEMRO_UPDATE_URL = \"https://a/\"", "https://a/"},
        {"s = 'a \\' ZEMRO_UPDATE_URL = \"https://in-string/\"'; ZEMRO_UPDATE_URL = \"https://b/\"",
         "https://b/"},
        // What stands inside the value's quotes is the address, comment markers and all.
        {"ZEMRO_UPDATE_URL = \"https://a//b/*c*/\"; // the mirror", "https://a//b/*c*/"},
        // The first of two counts.
        {"ZEMRO_UPDATE_URL = \"https://first/\";\nZEMRO_UPDATE_URL = \"https://second/\"",
         "https://first/"},
        // Taken as it stands: no trimming, no unescaping, line breaks kept.
        {"ZEMRO_UPDATE_URL = \" https://lead/\"", " https://lead/"},
        {"ZEMRO_UPDATE_URL = \"https://a/\\u0041\"", "https://a/\\u0041"},
        {"ZEMRO_UPDATE_URL = \"https://a/\nb\"", "https://a/\nb"},
        {"ZEMRO_UPDATE_URL = \"https://unclosed/", ""},
        {"ZEMRO_UPDATE_URL : \"https://colon/\"", ""},
        {"zemro_update_url = \"https://lower/\"", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(assigned_url(c.text), c.url) << c.text;
}

}  // namespace
