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

// Checks what the shared style gives a command line: the help, the usage line, the errors and the
// status that ends a program. Three tests use Sample, whose constructor applies the style and then
// adds the options; parse reads a list of words and hands back the status with the caught standard
// output and error. An empty status means that the program goes on, with the values read into
// Sample's fields. The test of long lines compares the help of its own CLI::App and parses
// nothing.
struct Sample {
    CLI::App cli{"Does a thing to the unit.", "zemro-sample"};
    bool write = false;
    std::string firmware, vid;
    bool hidden = false;

    // The options write into the fields by reference and the lambda holds this, so a Sample has to
    // stay where it was built.
    Sample() {
        zemro::use_common_style(cli, [this] { return zemro::version_line(cli) + "\nextra"; });
        cli.add_flag("--write", write, "actually do it");
        cli.add_option("--firmware", firmware, "the file")->option_text("FILE");
        cli.add_option("--vid", vid);  // no help text
        // An empty group keeps the flag out of the help, yet it is still read.
        cli.add_flag("--inner", hidden)->group("");
    }

    // Runs the reader on `words` with standard output and error caught.
    std::optional<int> parse(std::vector<std::string> words, std::string& out, std::string& err) {
        std::ostringstream o, e;
        auto* old_out = std::cout.rdbuf(o.rdbuf());
        auto* old_err = std::cerr.rdbuf(e.rdbuf());
        // CLI11 takes its words from the back of the vector, so they go in reversed; otherwise a
        // value would be read before its option.
        auto status = zemro::parse_in_common_style(cli, {words.rbegin(), words.rend()});
        // The old buffers go back before o and e are destroyed, or the streams would write into
        // dead memory.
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

// Nothing of the help passes the 79th column: a long usage line goes on under its first option,
// a long description or help text at the start of its own column, and words are never split.
TEST(CliStyle, LongLinesGoOnInTheNextLine) {
    // The first line of this text, up to "so that", is exactly 79 characters long and just fits.
    CLI::App cli{"Does a thing to the unit, and says at some length what it does and why, so that "
                 "it takes two lines.",
                 "zemro-sample"};
    zemro::use_common_style(cli, [&cli] { return zemro::version_line(cli); });
    std::string a, b, c;
    // Indent, name and value take 2 + 14 + 1 + 11 = 28 characters, which fills the name column, so
    // even "short" moves to the next line.
    cli.add_option("--first-option", a, "short")->option_text("FIRST_VALUE");
    cli.add_option("--second-option", b)->option_text("SECOND_VALUE");
    cli.add_option("--third-option-with-a-long-name", c,
                   "a help text long enough to need a second line, and indeed a third one, "
                   "since it says so much; its words stay whole")
        ->option_text("V");
    // The second option would bring the usage line from 65 to 96 characters, so it moves down,
    // indented by the 20 characters before "[-h]".
    EXPECT_EQ(cli.help(),
              "Does a thing to the unit, and says at some length what it does and why, so that\n"
              "it takes two lines.\n"
              "\n"
              "usage: zemro-sample [-h] [--version] [--first-option FIRST_VALUE]\n"
              "                    [--second-option SECOND_VALUE]\n"
              "                    [--third-option-with-a-long-name V]\n"
              "\n"
              "Options:\n"
              "  -h, --help                show this help and end\n"
              "  --version                 show the version and end\n"
              "  --first-option FIRST_VALUE\n"
              "                            short\n"
              "  --second-option SECOND_VALUE\n"
              "  --third-option-with-a-long-name V\n"
              "                            a help text long enough to need a second line, and\n"
              "                            indeed a third one, since it says so much; its\n"
              "                            words stay whole\n");
}

TEST(CliStyle, BadCommandLineRepeatsTheUsageLineThenTheError) {
    for (const auto& words : std::vector<std::vector<std::string>>{{"--bogus"}, {"--firmware"}}) {
        Sample s;
        std::string out, err;
        EXPECT_EQ(s.parse(words, out, err), 2);
        EXPECT_EQ(out, "");
        // rfind from position 0 matches only at the start; the reason after "error: " differs by
        // case and is left open.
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
    // No status: nothing here ends the program, and the flag hidden from the help still sets its
    // field.
    EXPECT_EQ(go_on.parse({"--write", "--inner"}, out, err), std::nullopt);
    EXPECT_TRUE(go_on.write && go_on.hidden);
}

}  // namespace
