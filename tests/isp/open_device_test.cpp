/*
 * Checks how open_device picks the ids to open, what it logs, and what error text it gives when
 * nothing opens. Each test arranges the fake bus, calls open_device directly or through the
 * fixture's attempt, then compares the returned text, the logged lines and the bus's record of
 * opens and closes. The fake bus is shared by the whole program, so it has to be reset before each
 * test and arranged before the call.
 */
#include "open_device.h"
#include "fake_hid.h"
#include "recovery_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zemro::isp;

namespace {

class OpenDeviceTest : public ::testing::Test {
protected:
    void SetUp() override { fake::reset(); }

    // Runs open_device on the fake library; the ISPError's text, or "" when it opened.
    std::string attempt(std::optional<std::uint16_t> vid, std::optional<std::uint16_t> pid) {
        // The handle lives only inside this block, so a device that opened is closed again by the
        // time the text is returned. Errors other than ISPError go through to the test.
        try {
            auto dev = open_device(&fake::api(), vid, pid,
                                   [this](const std::string& l) { lines.push_back(l); });
            EXPECT_NE(dev, nullptr);
            return "";
        } catch (const ISPError& e) {
            return e.what();
        }
    }

    // Gathers the lines of every attempt in a test, so after a second attempt the first one's
    // lines still come first.
    std::vector<std::string> lines;
};

TEST_F(OpenDeviceTest, OpensTheBootloaderByItsIdsAndClosesWithTheHandle) {
    EXPECT_EQ(attempt(std::nullopt, std::nullopt), "");
    EXPECT_EQ(lines, std::vector<std::string>{"opened 0416:3f00"});
    EXPECT_EQ(fake::bus().opened,
              (std::vector<std::pair<std::uint16_t, std::uint16_t>>{{0x0416, 0x3F00}}));
    EXPECT_EQ(fake::bus().closes, 1);
}

TEST_F(OpenDeviceTest, FailingLogCallbackIsNotTakenForADeviceThatWouldNotOpen) {
    try {
        // Throws only once the device is open, so the single close checked below shows that the
        // handle is released as the exception passes through.
        open_device(&fake::api(), std::nullopt, std::nullopt, [](const std::string& line) {
            if (line.starts_with("opened")) throw std::runtime_error("log is gone");
        });
        FAIL() << "no error";
    } catch (const ISPError& e) {
        FAIL() << "turned into the recovery text: " << e.what();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "log is gone");
    }
    EXPECT_EQ(fake::bus().opened.size(), 1u);
    EXPECT_EQ(fake::bus().closes, 1);
}

TEST_F(OpenDeviceTest, EachAbsentOrZeroIdFallsBackOnItsOwn) {
    fake::bus().listed = {};
    // A vendor id of 0 counts as absent and becomes 0x0416, while the given 0x1234 is kept.
    const std::string text = attempt(0, 0x1234);
    EXPECT_EQ(fake::bus().opened.at(0),
              std::make_pair(std::uint16_t{0x0416}, std::uint16_t{0x1234}));
    EXPECT_EQ(lines.at(0), "no device at 0416:1234. Every HID device currently attached:");
    EXPECT_EQ(text.substr(0, text.find('\n')),
              "could not open the ISP device - nothing is answering at 0416:1234.");

    // The other way round: the vendor id is given and the product id falls back to 0x3F00.
    fake::bus().listed = {{0x04D8, 0x3F00, L"x", L"y"}};
    EXPECT_EQ(attempt(0x04D8, std::nullopt), "");
    EXPECT_EQ(fake::bus().opened.back(),
              std::make_pair(std::uint16_t{0x04D8}, std::uint16_t{0x3F00}));
}

TEST_F(OpenDeviceTest, EmptyBusGivesTheHeaderLineAndTheWholeRecoveryText) {
    fake::bus().listed = {};
    EXPECT_EQ(attempt(std::nullopt, std::nullopt),
              zemro::test::recovery_text_0416_3f00("zemro-isp"));
    EXPECT_EQ(lines, std::vector<std::string>{
                         "no device at 0416:3f00. Every HID device currently attached:"});
}

TEST_F(OpenDeviceTest, ListingShowsEachPairOnceWithTheStringsOfItsFirstEntry) {
    // Six entries give four lines: the repeated 046d:c52b and 04d8:00cd are skipped, and the later
    // strings do not fill in the missing manufacturer. Null and empty strings both show as "?".
    fake::bus().listed = {
        {0x046D, 0xC52B, L"Logitech", L"USB Receiver"}, {0x046D, 0xC52B, L"other", L"interface"},
        {0x04D8, 0x00CD, std::nullopt, L"ZEMRO"},       {0x1234, 0x5678, L"", std::nullopt},
        {0x046D, 0xC52C, L"Logitech", L"Caf\u00e9"},    {0x04D8, 0x00CD, L"late", L"strings"},
    };
    EXPECT_EQ(attempt(std::nullopt, std::nullopt),
              zemro::test::recovery_text_0416_3f00("zemro-isp"));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "no device at 0416:3f00. Every HID device currently attached:",
                         "   046d:c52b  Logitech USB Receiver",
                         "   04d8:00cd  ? ZEMRO",
                         "   1234:5678  ? ?",
                         "   046d:c52c  Logitech Caf\xc3\xa9",
                     }));
}

TEST_F(OpenDeviceTest, ListedDeviceThatWillNotOpenCountsAsNotAnswering) {
    // The listing is left as reset made it, so the device that refuses to open still appears right
    // after the header line.
    fake::bus().open_fails = true;  // held by another program
    EXPECT_EQ(attempt(std::nullopt, std::nullopt),
              zemro::test::recovery_text_0416_3f00("zemro-isp"));
    EXPECT_EQ(lines.at(1), "   0416:3f00  Nuvoton HID Transfer");
}

TEST_F(OpenDeviceTest, WithoutALogCallbackLinesGoToStandardOutput) {
    ::testing::internal::CaptureStdout();
    // An empty callback selects standard output, where the line also gets a newline.
    auto dev = open_device(&fake::api(), std::nullopt, std::nullopt, {});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "opened 0416:3f00\n");
}

}  // namespace
