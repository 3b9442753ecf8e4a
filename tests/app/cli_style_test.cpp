// The one look of both programs' command lines, on a small command line of the same kinds of
// options: a flag, options with values (named and unnamed), and an option the help leaves out.
#include "cli_style.h"

#include <gtest/gtest.h>

#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Sample {
    CLI::App cli{"Does a thing to the unit.", "zemro-sample"};
    bool write = false;
    std::string firmware, vid;
    bool hidden = false;

    Sample() {
        zemro::use_common_style(cli, [this] { return zemro::version_line(cli) + "\nextra"; });
        cli.add_flag("--write", write, "actually do it");
        cli.add_option("--firmware", firmware, "the file")->option_text("FILE");
        cli.add_option("--vid", vid);  // no help text
        cli.add_flag("--inner", hidden)->group("");
    }

    // Runs the reader on `words` with standard output and error caught.
    std::optional<int> parse(std::vector<std::string> words, std::string& out, std::string& err) {
        std::ostringstream o, e;
        auto* old_out = std::cout.rdbuf(o.rdbuf());
        auto* old_err = std::cerr.rdbuf(e.rdbuf());
        auto status = zemro::parse_in_common_style(cli, {words.rbegin(), words.rend()});
        std::cout.rdbuf(old_out);
        std::cerr.rdbuf(old_err);
        out = o.str();
        err = e.str();
        return status;
    }
};

TEST(CliStyle, HelpIsDescriptionUsageLineThenTheOptions) {
    Sample s;
    std::string out, err;
    EXPECT_EQ(s.parse({"--help"}, out, err), 0);
    EXPECT_EQ(out, "Does a thing to the unit.\n"
                   "\n"
                   "usage: zemro-sample [-h] [--version] [--write] [--firmware FILE] [--vid VID]\n"
                   "\n"
                   "Options:\n"
                   "  -h, --help                show this help and end\n"
                   "  --version                 show the version and end\n"
                   "  --write                   actually do it\n"
                   "  --firmware FILE           the file\n"
                   "  --vid VID\n");
    EXPECT_EQ(err, "");
}

TEST(CliStyle, BadCommandLineRepeatsTheUsageLineThenTheError) {
    for (const auto& words : std::vector<std::vector<std::string>>{{"--bogus"}, {"--firmware"}}) {
        Sample s;
        std::string out, err;
        EXPECT_EQ(s.parse(words, out, err), 2);
        EXPECT_EQ(out, "");
        EXPECT_EQ(err.rfind("usage: zemro-sample [-h] [--version] [--write] [--firmware FILE] "
                            "[--vid VID]\nzemro-sample: error: ",
                            0),
                  0u)
            << err;
        EXPECT_EQ(err.back(), '\n');
    }
}

TEST(CliStyle, VersionEndsTheProgramWithZero) {
    Sample s;
    std::string out, err;
    EXPECT_EQ(s.parse({"--write", "--version"}, out, err), 0);
    EXPECT_EQ(out, "zemro-sample " ZEMRO_PROJECT_VERSION "\nextra\n");
    Sample go_on;
    EXPECT_EQ(go_on.parse({"--write", "--inner"}, out, err), std::nullopt);
    EXPECT_TRUE(go_on.write && go_on.hidden);
}

}  // namespace
