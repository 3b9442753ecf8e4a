// With no HID library to load (ZEMRO_HIDAPI names a file that does not exist), the probes answer
// "nothing there" without a word and the flash sequence fails before anything else.
#include "flash.h"
#include "probes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace zemro::update;

TEST(NoHidLibrary, ProbesAnswerNothingAndFlashFails) {
    ASSERT_STREQ(std::getenv("ZEMRO_HIDAPI"), "/nonexistent/libhidapi.so");
    EXPECT_FALSE(present());
    EXPECT_FALSE(in_upgrade_mode());
    std::vector<std::string> log;
    EXPECT_EQ(running_version([&](const std::string& l) { log.push_back(l); }), "");
    EXPECT_TRUE(log.empty());

    const std::vector<std::uint8_t> image(100, 0x55);
    EXPECT_THROW(flash(image, [&](const std::string& l) { log.push_back(l); }, {}),
                 zemro::isp::ISPError);
    for (const auto& line : log) EXPECT_NE(line, "connecting to the bootloader");
}
