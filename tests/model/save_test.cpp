// Saving the Details log: through a link, and every way the write can fail, which says why in
// red and leaves no part-written file behind.
#include "model_fixture.h"

#include "run_program.h"
#include "test_dir.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>

#include <sys/resource.h>
#include <sys/stat.h>

namespace zemro::model::testing {
namespace {

namespace fs = std::filesystem;

// What the folder holds, with each file's content or kind.
std::map<std::string, std::string> listing(const fs::path& dir) {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::directory_iterator(dir))
        found[entry.path().filename().string()] = entry.is_regular_file() ? read_file(entry.path())
                                                  : entry.is_directory()  ? "<folder>"
                                                                          : "<other>";
    return found;
}

class SaveTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        dir = test::fresh_test_dir("zemro-model-save");
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(SaveTest, SavedThroughALinkTheFileItNamesIsReplaced) {
    const std::string first = (dir / "first.txt").string();
    dialogs->save_answers = {first, (dir / "link.txt").string()};
    m->on_save();
    const std::string expected = read_file(first) + "\nsaved to " + first;
    fs::create_symlink(first, dir / "link.txt");
    m->on_save();
    EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
    EXPECT_EQ(read_file(first), expected);
    EXPECT_EQ(listing(dir).size(), 2u) << "a temporary file was left behind";
}

// A save that fails says why in red, adds nothing to the log and leaves no part-written file:
// what was at the chosen place before is still there, unchanged.
TEST_F(SaveTest, AFailedSaveSaysWhyAndLeavesNoPartWrittenFile) {
    for (int i = 0; i < 200; ++i) m->log("line " + std::to_string(i) + std::string(60, '-'));
    std::ofstream(dir / "earlier.txt") << "an earlier log";
    fs::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo.txt").c_str(), 0600), 0);
    const auto files_before = listing(dir);

    struct Case {
        const char* name;
        fs::path target;
        std::string reason;
        std::size_t file_size_limit;  // a disk that fills up after this many bytes; 0: no limit
    };
    const Case cases[] = {
        {"folder gone", dir / "gone" / "log.txt", "No such file or directory.", 0},
        {"a folder", dir / "folder", "Is a directory.", 0},
        {"a FIFO", dir / "fifo.txt", "Not a regular file.", 0},
        {"disk full", dir / "earlier.txt", "File too large.", 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m->set_status("Before.", State::ok);
        const auto lines_before = shown().lines;
        dialogs->save_answers = {c.target.string()};
        if (c.file_size_limit) {
            // Past the limit a write fails as on a full disk (and would raise SIGXFSZ).
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{c.file_size_limit, RLIM_INFINITY}, old{};
            ::getrlimit(RLIMIT_FSIZE, &old);
            ::setrlimit(RLIMIT_FSIZE, &limit);
            m->on_save();
            ::setrlimit(RLIMIT_FSIZE, &old);
            std::signal(SIGXFSZ, SIG_DFL);
        } else {
            m->on_save();
        }
        EXPECT_EQ(shown().status, "Could not save the log: " + c.reason);
        EXPECT_EQ(shown().state, State::bad);
        EXPECT_EQ(shown().lines, lines_before);
        EXPECT_EQ(listing(dir), files_before);
    }
}
}  // namespace
}  // namespace zemro::model::testing
