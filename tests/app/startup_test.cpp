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

TEST_F(Startup, SelftestRunsAloneWithoutADisplay) {
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"--selftest"},
                                               {"--selftest", "--demo", "x"},
                                               {"--dry-run", "--selftest"},
                                               {"--demo", "error", "--selftest", "--dry-run"}}) {
        Finished r = run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "23 checks, 0 failed\n");
        EXPECT_FALSE(crash_file_written());
    }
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
    EXPECT_EQ(run({"-h"}).status, 0);
}

TEST_F(Startup, VersionNamesTheProjectQtAndLibcurlAndEndsWithZero) {
    Finished r = run({"--version"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("zemro-fwupdate " ZEMRO_PROJECT_VERSION "\nQt 6.", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\nlibcurl "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.back(), '\n');
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(crash_file_written());
    // A flag that takes no value, like the others.
    r = run({"--version=1"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
}

TEST_F(Startup, BadCommandLineEndsWithTwoAndNoCrashFile) {
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--bogus"}, {"positional"}, {"--demo"}, {"--dry-run", "--demo"}}) {
        Finished r = run(args);
        EXPECT_EQ(r.status, 2) << args.back();
        EXPECT_EQ(r.err.rfind("usage: zemro-fwupdate", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("error:"), std::string::npos);
        EXPECT_TRUE(r.out.empty());
        EXPECT_FALSE(crash_file_written());
    }
}

// Each command line against what it starts. A window runs on Qt's offscreen platform with the
// simulated unit on the bus, whose running firmware never answers: a check job shows as the
// version query it sends, a demo state as none. The window is then ended with Ctrl+C (status 3).
TEST_F(Startup, CommandLineDecidesWhatRuns) {
    enum class Runs { nothing, selftest, check_job, demo };
    const struct {
        std::vector<std::string> args;
        Runs runs;
    } cases[] = {
        // Flags take no value, not even one that reads as true or false.
        {{"--selftest=0"}, Runs::nothing},
        {{"--selftest=1"}, Runs::nothing},
        {{"--dry-run=1"}, Runs::nothing},
        // A value never comes from a following option word.
        {{"--demo", "--selftest"}, Runs::nothing},
        {{"--demo", "--dry-run"}, Runs::nothing},
        {{"--demo", "-h"}, Runs::nothing},
        // An empty value means no demo.
        {{"--demo="}, Runs::check_job},
        {{"--demo", ""}, Runs::check_job},
        {{"--demo=", "--selftest"}, Runs::selftest},
        {{"--demo=", "error"}, Runs::nothing},  // the empty value, then a positional argument
        {{"--demo=error", "--selftest"}, Runs::selftest},
        {{"--demo", "error"}, Runs::demo},
        {{"--demo=--x"}, Runs::demo},  // a value in the option's own word may be anything
        {{}, Runs::check_job},
    };
    const fs::path unit = dir_ / "unit";
    const fs::path queries = unit / "app.log";
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += " '" + a + "'";
        SCOPED_TRACE("command line:" + line);
        fs::remove_all(unit);
        fs::remove(dir_ / "temp" / "zemro-firmware-update-crash.txt");
        Started started = start_program(ZEMRO_FWUPDATE, c.args,
                                        {{"QT_QPA_PLATFORM", "offscreen"},
                                         {"TEMP", (dir_ / "temp").string()},
                                         {"LD_LIBRARY_PATH", ZEMRO_SIMUNIT_DIR},
                                         {"ZEMRO_HIDAPI", std::nullopt},
                                         {"ZEMRO_SIM_STATE", unit.string()},
                                         {"ZEMRO_SIM_TIMELINE", "app@0"},
                                         {"ZEMRO_SIM_APP_SILENT", "1"}},
                                        dir_ / "cwd");
        const bool window = c.runs == Runs::check_job || c.runs == Runs::demo;
        if (window) {
            // A check job asks the unit at once; a demo state is given a while in which it must
            // not.
            const auto until = std::chrono::steady_clock::now() +
                               std::chrono::seconds(c.runs == Runs::check_job ? 30 : 2);
            while (read_file(queries).find("query") == std::string::npos &&
                   std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            interrupt(started);
        } else if (!ended_within(started, std::chrono::seconds(30))) {
            ADD_FAILURE() << "a window opened";
            interrupt(started);
        }
        const Finished r = finish(started);
        const bool asked = read_file(queries).find("query") != std::string::npos;
        switch (c.runs) {
            case Runs::nothing:
                EXPECT_EQ(r.status, 2) << r.err;
                EXPECT_EQ(r.err.rfind("usage: zemro-fwupdate", 0), 0u) << r.err;
                EXPECT_FALSE(crash_file_written());
                break;
            case Runs::selftest:
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(r.out, "23 checks, 0 failed\n");
                EXPECT_FALSE(crash_file_written());
                break;
            case Runs::check_job:
            case Runs::demo:
                EXPECT_EQ(r.status, 3) << r.err;  // the window ran until Ctrl+C ended it
                EXPECT_NE(read_file(dir_ / "temp" / "zemro-firmware-update-crash.txt")
                              .find("Interrupted"),
                          std::string::npos);
                break;
        }
        EXPECT_EQ(asked, c.runs == Runs::check_job);
    }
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
