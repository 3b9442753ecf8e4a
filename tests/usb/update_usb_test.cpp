// The whole update in the real window (Qt offscreen), through the kernel's USB stack and the real
// HID library that ZEMRO_HIDAPI names, against the simulated unit served as a USB gadget and a
// local HTTPS update server: the check asks the running unit for its version, the write goes to
// its bootloader, and the window says "Updated" only once the restarted unit reports the new
// version.
#include "gadget_unit.h"
#include "update_fixture.h"

namespace zemro::ui::testing {
namespace {

using usb_test::APP_PID;
using usb_test::APP_VID;
using usb_test::GadgetUnit;

class UpdateOverUsb : public UpdateTest {
protected:
    void SetUp() override {
        UpdateTest::SetUp();
        // The unit's own times: under emulation a restart and its new enumeration take seconds.
        setup.times.confirm_wait = Seconds(45);
        setup.times.back_pause = Seconds(1.5);
        make_with({});
    }

    void TearDown() override {
        if (gadget) {
            EXPECT_TRUE(gadget->stop()) << gadget->output();
        }
        UpdateTest::TearDown();
    }

    // The unit running 1.1.16 on the bus, with these settings of the unit besides the fixture's.
    void serve(const std::map<std::string, std::string>& settings = {}) {
        usb_test::Env env = usb_test::unit_env(state);
        for (const char* name :
             {"ZEMRO_SIM_APP_VERSION", "ZEMRO_SIM_RESTART_MS", "ZEMRO_SIM_APP_STREAM_MS"})
            env[name] = std::getenv(name);
        for (const auto& [name, value] : settings) env[name] = value;
        gadget = std::make_unique<GadgetUnit>(env);
        ASSERT_TRUE(usb_test::wait_listed(APP_VID, APP_PID)) << gadget->output();
    }

    std::unique_ptr<GadgetUnit> gadget;
};

TEST_F(UpdateOverUsb, WholeUpdateEndsWithTheUnitReportingTheNewVersion) {
    serve();
    check_and_expect_offer();
    update_through_upgrade_mode();
    ASSERT_TRUE(status_is("Updated. Your ZEMRO is running firmware 1.1.17.", 120000))
        << status_text() << "\n"
        << gadget->output();
    EXPECT_TRUE(aprom_is(image));
    EXPECT_EQ(v_device()->text().toStdString(), "1.1.17");
    EXPECT_TRUE(logged("04D8:00CD is back on the bus"));
}

// The unit leaves the bus in the middle of the write: the window says why in a finished
// sentence, and that the unit can be written again; nothing claims success.
TEST_F(UpdateOverUsb, UnitLeavingMidWriteIsToldAndTheUnitCanBeWrittenAgain) {
    serve({{"ZEMRO_SIM_VANISH_AT_PACKET", "30"}});
    check_and_expect_offer();
    update_through_upgrade_mode();
    ASSERT_TRUE(pump_until([&] { return !w->is_busy(); }, 120000)) << status_text();
    EXPECT_EQ(status_text(),
              "Reading from the HID device failed: device 0416:3f00 has left the bus.\n\nThe unit "
              "is not bricked. The bootloader is in a separate part of the chip and was not "
              "touched. Put the ZEMRO back into upgrade mode with the six steps above and run "
              "this again.");
    EXPECT_EQ(btn()->text().toStdString(), "Update firmware");
    EXPECT_FALSE(aprom_is(image));
}

}  // namespace
}  // namespace zemro::ui::testing
