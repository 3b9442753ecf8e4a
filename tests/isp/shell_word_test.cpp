// Words quoted for the person's shell come back whole from the real shell, whatever the shell would
// otherwise make of them.
#include "flasher_command.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using zemro::isp::shell_word;

TEST(ShellWord, TheShellGivesBackEveryWordWhole) {
    for (const std::string word : {"", "images/new-1.2_x.bin", "two  words.bin", "it's.bin", "''",
                                   "$HOME `id` $(id)", "a\\b\"c", "; & | < > * ? [x] ~ # ! { } =",
                                   "-x", "tab\there", "line\nbreak", "\xC3\xA9t\xC3\xA9.bin"}) {
        SCOPED_TRACE(word);
        const Finished f = run_program("/bin/sh", {"-c", "printf '%s' " + shell_word(word)}, {});
        EXPECT_EQ(f.status, 0) << f.err;
        EXPECT_EQ(f.out, word) << shell_word(word);
    }
    EXPECT_EQ(shell_word("images/new-1.2_x.bin"), "images/new-1.2_x.bin")
        << "a plain path is shown as it is";
}

}  // namespace
