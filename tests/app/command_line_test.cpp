// Each command line against what it starts, read in-process by the updater's own reader: the
// self-check, a demo state, the check job, or a bad command line (status 2) or the help (status 0)
// with nothing started. The program itself is launched once per exit status (startup_test.cpp).
#include "options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zemro::app {
namespace {

enum class Runs { nothing, help, selftest, check_job, demo };

struct Outcome {
    Runs runs;
    int status;        // when nothing runs
    std::string demo;  // the demo state shown
    bool dry_run;
};

Outcome read(const std::vector<std::string>& words) {
    std::vector<const char*> argv = {"zemro-fwupdate"};
    for (const auto& w : words) argv.push_back(w.c_str());
    argv.push_back(nullptr);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const ParsedCommandLine parsed =
        parse_command_line(static_cast<int>(argv.size()) - 1, argv.data());
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    if (!parsed.options) {
        // A bad command line puts the usage and the error on standard error; the help goes out.
        if (parsed.exit_status == 2) {
            EXPECT_EQ(err.rfind("usage: zemro-fwupdate", 0), 0u) << err;
            EXPECT_NE(err.find("error:"), std::string::npos) << err;
            EXPECT_EQ(out, "");
        } else {
            EXPECT_NE(out.find("usage: zemro-fwupdate"), std::string::npos) << out;
        }
        return {parsed.exit_status == 0 ? Runs::help : Runs::nothing, parsed.exit_status, "",
                false};
    }
    EXPECT_EQ(out + err, "");
    const Options& o = *parsed.options;
    if (o.selftest) return {Runs::selftest, 0, o.demo, o.dry_run};
    return {o.demo.empty() ? Runs::check_job : Runs::demo, 0, o.demo, o.dry_run};
}

TEST(CommandLine, DecidesWhatRuns) {
    struct Case {
        std::vector<std::string> args;
        Runs runs;
        std::string demo = {};
        bool dry_run = false;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {{}, Runs::check_job},
        {{"--dry-run"}, Runs::check_job, "", true},
        {{"--demo", "error"}, Runs::demo, "error"},
        {{"--demo=--x"}, Runs::demo, "--x"},  // a value in the option's own word may be anything
        {{"--demo", "nonsense"}, Runs::demo, "nonsense"},
        // The self-check runs alone, whatever else is asked for.
        {{"--selftest"}, Runs::selftest},
        {{"--selftest", "--demo", "x"}, Runs::selftest, "x"},
        {{"--dry-run", "--selftest"}, Runs::selftest, "", true},
        {{"--demo=error", "--selftest"}, Runs::selftest, "error"},
        // An empty value means no demo.
        {{"--demo="}, Runs::check_job},
        {{"--demo", ""}, Runs::check_job},
        {{"--demo=", "--selftest"}, Runs::selftest},
        // Flags take no value, not even one that reads as true or false.
        {{"--selftest=0"}, Runs::nothing},
        {{"--selftest=1"}, Runs::nothing},
        {{"--dry-run=1"}, Runs::nothing},
        {{"--version=1"}, Runs::nothing},
        // A value never comes from a following option word, and there is no positional argument.
        {{"--demo", "--selftest"}, Runs::nothing},
        {{"--demo", "--dry-run"}, Runs::nothing},
        {{"--demo", "-h"}, Runs::nothing},
        {{"--demo"}, Runs::nothing},
        {{"--dry-run", "--demo"}, Runs::nothing},
        {{"--demo=", "error"}, Runs::nothing},  // the empty value, then a positional argument
        {{"positional"}, Runs::nothing},
        {{"--bogus"}, Runs::nothing},
        // The help ends with 0 and starts nothing.
        {{"--help"}, Runs::help},
        {{"-h"}, Runs::help},
    };
    // clang-format on
    for (const Case& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += " '" + a + "'";
        SCOPED_TRACE("command line:" + line);
        const Outcome got = read(c.args);
        EXPECT_EQ(got.runs, c.runs);
        EXPECT_EQ(got.status, c.runs == Runs::nothing ? 2 : 0);
        if (c.runs != Runs::nothing && c.runs != Runs::help) {
            EXPECT_EQ(got.demo, c.demo);
            EXPECT_EQ(got.dry_run, c.dry_run);
        }
    }
}

}  // namespace
}  // namespace zemro::app
