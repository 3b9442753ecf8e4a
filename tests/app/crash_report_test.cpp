#include "crash_report.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace zemro::app;

namespace {

class TempDir {
public:
    TempDir() : path_(fs::temp_directory_path() / ("zemro-crash-" + std::to_string(::getpid()))) {
        fs::create_directories(path_);
    }
    ~TempDir() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

}  // namespace

TEST(CrashReport, FileTextListsArgumentsDirectoriesAndTheReport) {
    const std::string text =
        crash_text("Error report\nruntime_error: boom\n",
                   {"C:\\Tools\\updater.exe", "--demo", "error"}, true, fs::path("/opt/zemro"));
    EXPECT_EQ(text, "ZEMRO Firmware Update did not start.\n\n"
                    "argv:   ['C:\\\\Tools\\\\updater.exe', '--demo', 'error']\n"
                    "frozen: True\n"
                    "beside: /opt/zemro\n\n"
                    "Error report\nruntime_error: boom\n");
}

TEST(CrashReport, NoticeNamesTheFileOrShowsTheBeginningOfTheReport) {
    EXPECT_EQ(crash_notice("report", "/tmp/x.txt"),
              "ZEMRO Firmware Update could not start.\n\nDetails were written to\n/tmp/x.txt");
    EXPECT_EQ(crash_notice("short report", ""),
              "ZEMRO Firmware Update could not start.\n\nshort report");
    const std::string long_report = std::string(400, 'a') + "TAIL";
    EXPECT_EQ(crash_notice(long_report, ""),
              "ZEMRO Firmware Update could not start.\n\n" + std::string(400, 'a'));
}

// The notice shows 400 characters, not 400 bytes: characters of two, three and four bytes on,
// just before and just after the 400th place are shown whole or left out whole.
TEST(CrashReport, NoticeCountsCharactersAndNeverCutsOneInHalf) {
    const std::string heading = "ZEMRO Firmware Update could not start.\n\n";
    auto times = [](std::size_t n, const std::string& piece) {
        std::string text;
        for (std::size_t i = 0; i < n; ++i) text += piece;
        return text;
    };
    const std::string u = "\xC3\xBC", euro = "\xE2\x82\xAC", smile = "\xF0\x9F\x98\x80";
    const std::string path = "C:\\Users\\J" + u + "rgen\\AppData\\";  // 24 characters
    // clang-format off
    const struct {
        std::string report;
        std::string shown;
    } cases[] = {
        {times(450, u),                            times(400, u)},
        {std::string(399, 'a') + u + "TAIL",       std::string(399, 'a') + u},
        {std::string(399, 'a') + euro + euro,      std::string(399, 'a') + euro},
        {std::string(398, 'a') + smile + "bc",     std::string(398, 'a') + smile + "b"},
        {std::string(400, 'a') + smile,            std::string(400, 'a')},
        {std::string(401, 'a') + u,                std::string(400, 'a')},
        {times(17, path),                          times(16, path) + "C:\\Users\\J" + u + "rgen\\"},
        {times(399, euro),                         times(399, euro)},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report.substr(395));
        EXPECT_EQ(crash_notice(c.report, ""), heading + c.shown);
    }
}

TEST(CrashReport, WritesIntoTempOrTheWorkingDirectory) {
    TempDir dir;
    const fs::path old_cwd = fs::current_path();

    ::setenv("TEMP", dir.path().c_str(), 1);
    EXPECT_EQ(crash_report("R\n", {"prog"}), (dir.path() / CRASH_FILE_NAME).string());
    EXPECT_NE(read_file(dir.path() / CRASH_FILE_NAME).find("argv:   ['prog']\n"),
              std::string::npos);

    for (const char* temp : {static_cast<const char*>(nullptr), ""}) {
        const fs::path cwd = dir.path() / (temp ? "empty" : "unset");
        fs::create_directories(cwd);
        fs::current_path(cwd);
        if (temp)
            ::setenv("TEMP", temp, 1);
        else
            ::unsetenv("TEMP");
        EXPECT_EQ(crash_report("R\n", {"prog"}), (fs::path(".") / CRASH_FILE_NAME).string());
        EXPECT_TRUE(fs::exists(cwd / CRASH_FILE_NAME));
    }
    fs::current_path(old_cwd);

    // A TEMP that names no directory: no file, empty path.
    ::setenv("TEMP", (dir.path() / "missing").c_str(), 1);
    EXPECT_EQ(crash_report("R\n", {"prog"}), "");
    EXPECT_FALSE(fs::exists(dir.path() / "missing"));
    ::unsetenv("TEMP");
}

// TEMP may be a folder that others can write to: a link planted at the report's name must not
// lead the report into another file.
TEST(CrashReport, LinkPlantedAtTheNameIsReplacedNotFollowed) {
    TempDir dir;
    const fs::path victim = dir.path() / "precious.txt";
    std::ofstream(victim) << "keep me";
    const fs::path temp = dir.path() / "temp";
    fs::create_directories(temp);
    fs::create_symlink(victim, temp / CRASH_FILE_NAME);

    ::setenv("TEMP", temp.c_str(), 1);
    EXPECT_EQ(crash_report("R\n", {"prog"}), (temp / CRASH_FILE_NAME).string());
    ::unsetenv("TEMP");

    EXPECT_EQ(read_file(victim), "keep me");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(temp / CRASH_FILE_NAME)));
    EXPECT_EQ(read_file(temp / CRASH_FILE_NAME).rfind("ZEMRO Firmware Update did not start.\n", 0),
              0u);
    EXPECT_EQ(std::distance(fs::directory_iterator(temp), fs::directory_iterator()), 1);
}

// The report holds paths and the command line: it is its owner's alone, however open the umask,
// and a file that someone placed at its name passes on none of its bits, special ones included.
TEST(CrashReport, FileIsPrivateWhateverTheUmaskOrTheFileAtItsName) {
    TempDir dir;
    const fs::path file = dir.path() / CRASH_FILE_NAME;
    auto mode_of = [&file] {
        struct stat st {};
        EXPECT_EQ(::lstat(file.c_str(), &st), 0);
        return st.st_mode & 07777;
    };
    const mode_t old_umask = ::umask(0);
    ::setenv("TEMP", dir.path().c_str(), 1);
    for (const unsigned placed : {0u, 0666u, 04755u, 06777u, 07777u}) {
        SCOPED_TRACE(testing::Message() << std::oct << "placed " << placed);
        fs::remove(file);
        if (placed) {
            std::ofstream(file) << "placed";
            ASSERT_EQ(::chmod(file.c_str(), placed), 0);
        }
        EXPECT_EQ(crash_report("R\n", {"prog"}), file.string());
        EXPECT_EQ(read_file(file).rfind("ZEMRO Firmware Update did not start.\n", 0), 0u);
        EXPECT_EQ(mode_of(), 0600u);
    }
    ::unsetenv("TEMP");
    ::umask(old_umask);
}

// A report that cannot be written or put in place gives the empty path and leaves no temporary
// file behind: a folder standing at the report's name, and (where permissions hold, which they do
// not for root) a TEMP that we may not write to.
TEST(CrashReport, ReportThatCannotBeWrittenLeavesNothing) {
    TempDir dir;
    auto names_in = [](const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        return names;
    };
    const fs::path blocked = dir.path() / "blocked";
    fs::create_directories(blocked / CRASH_FILE_NAME / "inside");
    ::setenv("TEMP", blocked.c_str(), 1);
    EXPECT_EQ(crash_report("R\n", {"prog"}), "");
    EXPECT_EQ(names_in(blocked), std::vector<std::string>{CRASH_FILE_NAME});

    if (::geteuid() != 0) {
        const fs::path read_only = dir.path() / "read-only";
        fs::create_directories(read_only);
        fs::permissions(read_only, fs::perms::owner_read | fs::perms::owner_exec);
        ::setenv("TEMP", read_only.c_str(), 1);
        EXPECT_EQ(crash_report("R\n", {"prog"}), "");
        EXPECT_TRUE(names_in(read_only).empty());
        fs::permissions(read_only, fs::perms::owner_all);
    }
    ::unsetenv("TEMP");
}
