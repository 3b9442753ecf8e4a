// Who may change a file, decided for the person with the account PERSON, on a tree whose entries
// belong to the person, to root and to another account (made so as root, with chown).
#include "file_trust.h"

#include "accounts.h"
#include "test_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;
using namespace zemro::test;

namespace {

class FileTrust : public ::testing::Test {
protected:
    void SetUp() override {
        ZEMRO_SKIP_UNLESS_ROOT();
        top_ = fresh_test_dir("zemro-trust");
    }
    void TearDown() override {
        std::error_code ec;
        if (!top_.empty()) fs::remove_all(top_, ec);
    }

    // A folder or file under the test's folder, its owner and mode set as given.
    fs::path folder(const fs::path& name, uid_t owner, mode_t mode, gid_t group = 0) {
        const fs::path p = top_ / name;
        fs::create_directories(p);
        own(p, owner, mode, group);
        return p;
    }
    fs::path file(const fs::path& name, uid_t owner, mode_t mode, gid_t group = 0) {
        const fs::path p = top_ / name;
        std::ofstream(p) << "ZEMRO_UPDATE_URL = \"https://updates.example/latest.json\";\n";
        own(p, owner, mode, group);
        return p;
    }
    fs::path link(const fs::path& name, const fs::path& to, uid_t owner) {
        const fs::path p = top_ / name;
        fs::create_symlink(to, p);
        EXPECT_EQ(::lchown(p.c_str(), owner, owner), 0);
        return p;
    }
    static void own(const fs::path& p, uid_t owner, mode_t mode, gid_t group) {
        EXPECT_EQ(::chown(p.c_str(), owner, group), 0);
        EXPECT_EQ(::chmod(p.c_str(), mode), 0);
    }
    static std::string why(const fs::path& p) { return zemro::why_untrusted(p, PERSON); }

    fs::path top_;
};

const std::string BELONGS_TO_OTHER =
    " belongs to " + account_text(OTHER) + ", not to you or to root.";

TEST_F(FileTrust, TheFileItselfBelongsToThePersonOrRootAndOnlyTheyMayChangeIt) {
    folder("d", PERSON, 0755);
    struct Case {
        const char* what;
        uid_t owner;
        mode_t mode;
        gid_t group;
        std::string why;
    };
    // clang-format off
    const Case cases[] = {
        {"the person's own", PERSON, 0644, PERSON, ""},
        {"root's", 0, 0644, 0, ""},
        {"read by the person alone", PERSON, 0600, PERSON, ""},
        {"another account's", OTHER, 0644, OTHER, "it" + BELONGS_TO_OTHER},
        {"another account's, read-only", OTHER, 0444, 0, "it" + BELONGS_TO_OTHER},
        {"writable by its group", PERSON, 0664, OTHER, "the members of " + group_text(OTHER) + " may change it."},
        {"root's, writable by root's group", 0, 0664, 0, ""},
        {"the person's, writable by root's group", PERSON, 0664, 0, "the members of " + group_text(0) + " may change it."},
        {"writable by every account", PERSON, 0646, PERSON, "every account may change it."},
        {"root's, writable by every account", 0, 0666, 0, "every account may change it."},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(why(file("d/update-config.js", c.owner, c.mode, c.group)), c.why);
    }
}

// Whoever may change a folder on the way may put another file in the place of this one.
TEST_F(FileTrust, EveryFolderOnTheWayCounts) {
    const fs::path at = top_ / "d" / "js" / "update-config.js";
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string why;
    };
    const std::string d = (top_ / "d").string();
    const Case cases[] = {
        {"the person's folders", [&] { folder("d/js", PERSON, 0755); }, ""},
        {"root's folders", [&] { folder("d/js", 0, 0755), own(top_ / "d", 0, 0755, 0); }, ""},
        {"a folder of another account's",
         [&] { folder("d/js", PERSON, 0755), own(top_ / "d", OTHER, 0755, OTHER); },
         "the folder " + d + " above it" + BELONGS_TO_OTHER},
        {"a folder that every account may write",
         [&] { folder("d/js", PERSON, 0755), own(top_ / "d", PERSON, 0777, PERSON); },
         "every account may change the folder " + d + " above it."},
        {"a folder that its group may write",
         [&] { folder("d/js", PERSON, 0755), own(top_ / "d", PERSON, 0775, OTHER); },
         "the members of " + group_text(OTHER) + " may change the folder " + d + " above it."},
        // Others may add to a sticky folder, but not remove or rename what is not theirs.
        {"a sticky folder of root's",
         [&] { folder("d/js", PERSON, 0755), own(top_ / "d", 0, 01777, 0); }, ""},
        {"a sticky folder holding another account's folder",
         [&] { folder("d/js", OTHER, 0755), own(top_ / "d", 0, 01777, 0); },
         "the folder " + d + "/js above it" + BELONGS_TO_OTHER},
        {"a sticky folder of another account's",
         [&] { folder("d/js", PERSON, 0755), own(top_ / "d", OTHER, 01777, OTHER); },
         "the folder " + d + " above it" + BELONGS_TO_OTHER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(top_ / "d");
        folder("d", PERSON, 0755);
        c.make();
        file("d/js/update-config.js", PERSON, 0644, PERSON);
        EXPECT_EQ(why(at), c.why);
    }
    // A folder asked about for itself, as the default image's folder is.
    own(top_ / "d", PERSON, 0755, PERSON);
    EXPECT_EQ(why(top_ / "d"), "");
    own(top_ / "d", PERSON, 0777, PERSON);
    EXPECT_EQ(why(top_ / "d"), "every account may change it.");
}

// A link is followed as the system follows it, and the link itself counts: its owner may put
// another in its place.
TEST_F(FileTrust, LinksOnTheWayAndWhatTheyLeadTo) {
    folder("own", PERSON, 0755);
    file("own/update-config.js", PERSON, 0644, PERSON);
    folder("theirs", OTHER, 0755, OTHER);
    file("theirs/update-config.js", PERSON, 0644, PERSON);
    folder("d", PERSON, 0755);

    EXPECT_EQ(why(link("d/mine", "../own/update-config.js", PERSON)), "");
    EXPECT_EQ(why(link("d/abs", top_ / "own" / "update-config.js", 0)), "");
    EXPECT_EQ(why(link("d/planted", "../own/update-config.js", OTHER)),
              "the link " + (top_ / "d/planted").string() + " on the way to it" + BELONGS_TO_OTHER);
    // The person's link into another account's folder.
    EXPECT_EQ(why(link("d/into", "../theirs/update-config.js", PERSON)),
              "the folder " + (top_ / "theirs").string() + " above it" + BELONGS_TO_OTHER);
    // A link to a folder, with the file's name after it.
    link("d/via", "../theirs", PERSON);
    EXPECT_EQ(why(top_ / "d/via/update-config.js"),
              "the folder " + (top_ / "theirs").string() + " above it" + BELONGS_TO_OTHER);
    link("d/loop", "loop", PERSON);
    EXPECT_EQ(why(top_ / "d/loop"), "it is reached through too many symbolic links.");
    EXPECT_EQ(why(top_ / "d/missing"), "it cannot be looked at: No such file or directory.");
}

}  // namespace
