// With no HID library to load (ZEMRO_HIDAPI names a file that does not exist), the probes answer
// "nothing there" without a word. The write sequence's failure without it is tested with the link.
#include "probes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace zemro::update;

TEST(NoHidLibrary, ProbesAnswerNothingWithoutAWord) {
    ASSERT_STREQ(std::getenv("ZEMRO_HIDAPI"), "/nonexistent/libhidapi.so");
    EXPECT_FALSE(present());
    EXPECT_FALSE(in_upgrade_mode());
    std::vector<std::string> log;
    EXPECT_EQ(running_version([&](const std::string& l) { log.push_back(l); }), "");
    EXPECT_TRUE(log.empty());
}
