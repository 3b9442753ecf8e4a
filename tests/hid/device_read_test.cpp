// Reads and opens through the HID library as the bootloader link and the probes make them, on the
// simulated unit: what a read that the library ends early gives, and the words of a failure when
// the library's own say nothing.
#include "hid_library.h"
#include "sim_bus.h"

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using zemro::hid::Device;
using Bytes = std::vector<std::uint8_t>;

// One 64-byte packet behind report number 0: the command and packet number 1.
Bytes packet(std::uint8_t command) {
    Bytes report(65, 0);
    report[1] = command;
    report[5] = 1;
    return report;
}

class DeviceRead : public zemro::test::SimBus {
protected:
    void SetUp() override {
        SimBus::SetUp();
        set("ZEMRO_SIM_TIMELINE", "boot@0");
    }
};

// hidapi's libusb build hands a zero-length packet on as an empty read at once. That is not the
// time-out: the reply behind it is read within the same wait.
TEST_F(DeviceRead, EmptyReadBeforeTheTimeOutIsReadAgain) {
    set("ZEMRO_SIM_EMPTY_READS", "1");
    set("ZEMRO_SIM_TURNAROUND_MS", "20");
    Device dev(*hid(), 0x0416, 0x3F00);
    dev.write(packet(0xAE));
    const Bytes reply = dev.read(64, 3000);
    ASSERT_EQ(reply.size(), 64u);
    EXPECT_EQ(reply[0], 0xAF);  // the echo of the packet's sum
}

// A read whose time-out really passes still comes back empty, once its time is up.
TEST_F(DeviceRead, ReadWhoseTimeOutPassesComesBackEmpty) {
    set("ZEMRO_SIM_EMPTY_READS", "1");
    set("ZEMRO_SIM_NO_REPLY", "0xae");
    Device dev(*hid(), 0x0416, 0x3F00);
    dev.write(packet(0xAE));
    const auto began = std::chrono::steady_clock::now();
    EXPECT_TRUE(dev.read(64, 200).empty());
    EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(200));
}

// The words that hid_error gives whatever happened are no reason: the message says what failed
// without them. A device that has left the bus is named as such; the simulated library's own
// reason, which says something, is kept.
TEST_F(DeviceRead, FailuresAreToldWithoutWordsThatSayNothing) {
    struct Case {
        std::optional<std::string> hid_error;
        std::string read_failure;
    };
    // clang-format off
    const Case cases[] = {
        {std::nullopt, "Reading from the HID device failed: device 0416:3f00 has left the simulated bus."},
        {"hid_error is not implemented yet", "Reading from the HID device failed: device 0416:3f00 has left the bus."},
        {"Success", "Reading from the HID device failed: device 0416:3f00 has left the bus."},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hid_error.value_or("the library's own words"));
        if (c.hid_error)
            set("ZEMRO_SIM_HID_ERROR", *c.hid_error);
        else
            zemro::test::unset_env("ZEMRO_SIM_HID_ERROR");
        zemro::test::unset_env("ZEMRO_SIM_VANISH_AT_PACKET");
        zemro::test::unset_env("ZEMRO_SIM_OPEN_FAILS");
        set("ZEMRO_SIM_TIMELINE", "boot@0");
        std::filesystem::remove_all(state_);

        {
            // The first packet of a write makes the unit leave the bus.
            set("ZEMRO_SIM_VANISH_AT_PACKET", "1");
            Device dev(*hid(), 0x0416, 0x3F00);
            dev.write(packet(0xA0));
            try {
                dev.read(64, 1000);
                ADD_FAILURE() << "the read did not fail";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(e.what(), c.read_failure);
            }
        }

        if (c.hid_error) {
            set("ZEMRO_SIM_OPEN_FAILS", "all");
            try {
                Device dev(*hid(), 0x04D8, 0x00CD);
                ADD_FAILURE() << "the open did not fail";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(e.what(), std::string("Could not open the HID device 04d8:00cd."));
            }
        }
    }
}

}  // namespace
