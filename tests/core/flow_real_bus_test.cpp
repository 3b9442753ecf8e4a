// The flow's real unit and bootloader on the system's own HID library, which sees an empty bus on
// a machine without the unit: its error text reaches the check's log, and the whole wait for
// upgrade mode runs its enumerations on the library, on fake time.
#include "flow_check.h"
#include "flow_fakes.h"
#include "flow_texts.h"
#include "flow_write.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zemro::update::testing {
namespace {

TEST(FlowOnTheRealLibrary, NoUnitLeavesTheLibrarysReasonInTheCheckLog) {
    const std::string url = "https://updates.example/latest.json";
    FakeFetch fetch;
    fetch.bodies.emplace_back(url, R"({"firmware":{"version":"1.1.17"}})");
    UsbRunningUnit unit;
    Recorder posted;
    Release release;
    check_for_update(
        release, unit, [&](const auto&) { return url; }, std::ref(fetch), posted.sink());

    const auto& lines = posted.lines;
    ASSERT_EQ(lines.size(), 13u) << ::testing::PrintToString(lines);
    const std::string reason_line = "log:   could not read the running version: ";
    EXPECT_TRUE(lines[5].starts_with(reason_line) && lines[5].size() > reason_line.size())
        << lines[5];
    EXPECT_EQ(lines[6], "device: ");
    EXPECT_EQ(lines[7], "log: unit reports: nothing - not connected, or already in upgrade mode");
    EXPECT_EQ(lines[11],
              "status: Connect the ZEMRO and check again, or use \"Install a firmware file...\" if "
              "it is already in upgrade mode. [idle]");
}

TEST(FlowOnTheRealLibrary, TheWholeWaitForUpgradeModeEndsOnAnEmptyBus) {
    FakeClock clock;
    UsbBootloader bootloader;
    UsbRunningUnit unit;
    Recorder posted;
    const std::vector<std::uint8_t> image(112, 0x5A);
    try {
        write_and_confirm(image, "1.1.17", false, bootloader, unit, clock, JOB_TIMES,
                          posted.sink());
        ADD_FAILURE() << "a bootloader was found";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), NEVER_IN_UPGRADE_MODE);
    }
    EXPECT_NEAR(clock.elapsed(), 300.4, 1e-9);
    EXPECT_EQ(posted.lines.back(), "watch: false");
}

}  // namespace
}  // namespace zemro::update::testing
