// Runs the real updater executable and checks how it ends: self-check, help, a bad command line
// and a start without a display.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("zemro-startup-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "temp");
        fs::create_directories(dir_ / "cwd");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the updater with `args` in dir_/cwd, TEMP=dir_/temp and no display.
    Result run(const std::vector<std::string>& args,
               std::map<std::string, std::string> env_changes = {}) {
        std::map<std::string, std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string kv = *e;
            auto eq = kv.find('=');
            env[kv.substr(0, eq)] = kv.substr(eq + 1);
        }
        env.erase("DISPLAY");
        env.erase("WAYLAND_DISPLAY");
        env["QT_QPA_PLATFORM"] = "xcb";
        env["TEMP"] = (dir_ / "temp").string();
        for (auto& [k, v] : env_changes) env[k] = v;

        std::vector<std::string> env_strings;
        for (auto& [k, v] : env) env_strings.push_back(k + "=" + v);
        std::vector<char*> envp, argv;
        for (auto& s : env_strings) envp.push_back(s.data());
        envp.push_back(nullptr);
        std::vector<std::string> all = {ZEMRO_FWUPDATE};
        all.insert(all.end(), args.begin(), args.end());
        for (auto& s : all) argv.push_back(s.data());
        argv.push_back(nullptr);

        const fs::path out = dir_ / "stdout", err = dir_ / "stderr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addchdir_np(&actions, (dir_ / "cwd").c_str());
        pid_t pid = 0;
        Result r;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
            int wstatus = 0;
            waitpid(pid, &wstatus, 0);
            r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
        }
        posix_spawn_file_actions_destroy(&actions);
        r.out = read_file(out);
        r.err = read_file(err);
        return r;
    }

    bool crash_file_written() const {
        return fs::exists(dir_ / "temp" / "zemro-firmware-update-crash.txt") ||
               fs::exists(dir_ / "cwd" / "zemro-firmware-update-crash.txt");
    }

    fs::path dir_;
};

}  // namespace

TEST_F(Startup, SelftestRunsAloneWithoutADisplay) {
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--selftest"}, {"--selftest", "--demo", "x"}, {"--dry-run", "--selftest"},
             {"--demo", "error", "--selftest", "--dry-run"}}) {
        Result r = run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "23 checks, 0 failed\n");
        EXPECT_FALSE(crash_file_written());
    }
}

TEST_F(Startup, HelpEndsWithZero) {
    Result r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("everything except the write"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("up-to-date | available | upgrade | writing | done | error"),
              std::string::npos);
    EXPECT_EQ(r.out.find("--selftest"), std::string::npos) << "the self-check has no help text";
    EXPECT_EQ(run({"-h"}).status, 0);
}

TEST_F(Startup, BadCommandLineEndsWithTwoAndNoCrashFile) {
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--bogus"}, {"positional"}, {"--demo"}, {"--dry-run", "--demo"}}) {
        Result r = run(args);
        EXPECT_EQ(r.status, 2) << args.back();
        EXPECT_EQ(r.err.rfind("usage: zemro-fwupdate", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("error:"), std::string::npos);
        EXPECT_TRUE(r.out.empty());
        EXPECT_FALSE(crash_file_written());
    }
}

TEST_F(Startup, NoDisplayWritesTheCrashReportAndEndsWithThree) {
    Result r = run({"--dry-run"});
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
    Result r = run({}, {{"TEMP", (dir_ / "missing").string()}});
    EXPECT_EQ(r.status, 3);
    EXPECT_FALSE(crash_file_written());
    EXPECT_NE(r.err.find("ZEMRO Firmware Update could not start.\n\nError report"), std::string::npos)
        << r.err;
}
