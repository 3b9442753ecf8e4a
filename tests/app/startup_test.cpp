// Runs the real updater executable and checks how it ends: self-check, help, a bad command line,
// the window that each command line opens, and a start without a display.
#include "run_program.h"
#include "test_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = zemro::test::fresh_test_dir("zemro-startup");
        fs::create_directories(dir_ / "temp");
        fs::create_directories(dir_ / "cwd");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the updater with `args` in dir_/cwd, TEMP=dir_/temp and no display.
    Finished run(const std::vector<std::string>& args,
                 std::map<std::string, std::optional<std::string>> env_changes = {}) {
        std::map<std::string, std::optional<std::string>> env = {
            {"DISPLAY", std::nullopt},
            {"WAYLAND_DISPLAY", std::nullopt},
            {"QT_QPA_PLATFORM", "xcb"},
            {"TEMP", (dir_ / "temp").string()}};
        for (auto& [k, v] : env_changes) env[k] = v;
        return run_program(ZEMRO_FWUPDATE, args, env, dir_ / "cwd");
    }

    bool crash_file_written() const {
        return fs::exists(dir_ / "temp" / "zemro-firmware-update-crash.txt") ||
               fs::exists(dir_ / "cwd" / "zemro-firmware-update-crash.txt");
    }

    fs::path dir_;
};

}  // namespace

// The self-check alone, whatever else the command line asks for, and without a display.
TEST_F(Startup, SelftestRunsAloneWithoutADisplay) {
    Finished r = run({"--demo", "error", "--selftest", "--dry-run"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "23 checks, 0 failed\n");
    EXPECT_FALSE(crash_file_written());
}

TEST_F(Startup, HelpEndsWithZero) {
    Finished r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    // Every line fits an 80-column console; a help text too long for its column goes on in the
    // next line, which is read as a space here.
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
    const std::string joined = std::regex_replace(r.out, std::regex("\\s+"), " ");
    EXPECT_NE(joined.find("everything except the write"), std::string::npos) << r.out;
    EXPECT_NE(joined.find("up-to-date | available | upgrade | writing | done | error"),
              std::string::npos);
    EXPECT_EQ(r.out.find("--selftest"), std::string::npos) << "the self-check has no help text";
    EXPECT_NE(
        r.out.find("\n\nusage: zemro-fwupdate [-h] [--version] [--dry-run] [--demo DEMO]\n\n"),
        std::string::npos)
        << r.out;
}

TEST_F(Startup, VersionNamesTheProjectQtAndLibcurlAndEndsWithZero) {
    Finished r = run({"--version"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("zemro-fwupdate " ZEMRO_PROJECT_VERSION "\nQt 6.", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\nlibcurl "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.back(), '\n');
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(crash_file_written());
}

TEST_F(Startup, BadCommandLineEndsWithTwoAndNoCrashFile) {
    Finished r = run({"--dry-run", "--demo"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("usage: zemro-fwupdate", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("error:"), std::string::npos);
    EXPECT_TRUE(r.out.empty());
    EXPECT_FALSE(crash_file_written());
}

// The window that a command line opens, as the real program: on Qt's offscreen platform with the
// simulated unit on the bus, whose running firmware never answers, the check job shows as the
// version query it sends. The window is then ended with Ctrl+C (status 3). What each command line
// starts is read in-process (command_line_test.cpp).
TEST_F(Startup, TheWindowStartsTheCheckJobUntilCtrlCEndsIt) {
    const fs::path unit = dir_ / "unit";
    const fs::path queries = unit / "app.log";
    Started started = start_program(ZEMRO_FWUPDATE, {},
                                    {{"QT_QPA_PLATFORM", "offscreen"},
                                     {"TEMP", (dir_ / "temp").string()},
                                     {"LD_LIBRARY_PATH", ZEMRO_SIMUNIT_DIR},
                                     {"ZEMRO_HIDAPI", std::nullopt},
                                     {"ZEMRO_SIM_STATE", unit.string()},
                                     {"ZEMRO_SIM_TIMELINE", "app@0"},
                                     {"ZEMRO_SIM_APP_SILENT", "1"}},
                                    dir_ / "cwd");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (read_file(queries).find("query") == std::string::npos &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    interrupt(started);
    const Finished r = finish(started);
    EXPECT_NE(read_file(queries).find("query"), std::string::npos) << "no check job ran";
    EXPECT_EQ(r.status, 3) << r.err;  // the window ran until Ctrl+C ended it
    EXPECT_NE(read_file(dir_ / "temp" / "zemro-firmware-update-crash.txt").find("Interrupted"),
              std::string::npos);
}

TEST_F(Startup, NoDisplayWritesTheCrashReportAndEndsWithThree) {
    Finished r = run({"--dry-run"});
    EXPECT_EQ(r.status, 3) << r.err;
    const fs::path file = dir_ / "temp" / "zemro-firmware-update-crash.txt";
    ASSERT_TRUE(fs::exists(file));
    const std::string text = read_file(file);
    const std::string head = std::string("ZEMRO Firmware Update did not start.\n\n") +
                             "argv:   ['" + ZEMRO_FWUPDATE + "', '--dry-run']\n" +
                             "frozen: False\n" + "beside: " + ZEMRO_SOURCE_DIR + "\n\n";
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_EQ(text.back(), '\n');
    // The report ends with the failure's kind and message.
    const auto last = text.rfind("QtFatalError: ");
    ASSERT_NE(last, std::string::npos) << text;
    EXPECT_EQ(text.find('\n', text.rfind('\n', last) + 1) != std::string::npos, true);
    // A console user is told where the details are.
    EXPECT_NE(r.err.find("Details were written to\n" + file.string()), std::string::npos) << r.err;
}

TEST_F(Startup, NoDisplayAndNoTempDirectoryShowsTheReportItself) {
    Finished r = run({}, {{"TEMP", (dir_ / "missing").string()}});
    EXPECT_EQ(r.status, 3);
    EXPECT_FALSE(crash_file_written());
    EXPECT_NE(r.err.find("ZEMRO Firmware Update could not start.\n\nError report"),
              std::string::npos)
        << r.err;
}
