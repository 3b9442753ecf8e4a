// The package's udev rule on the unit's real device nodes: with it, udev gives the unit's hidraw
// node and its raw USB device (which hidapi's libusb build opens) the "uaccess" tag, so that the
// person at the desk may open them, in both identities; without it they have no such tag.
#include "gadget_unit.h"
#include "test_dir.h"
#include "text_helpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace zemro::usb_test {
namespace {

const fs::path RULES = "/run/udev/rules.d";

std::string first_line(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// The sysfs folders of the unit's USB device and of its hidraw node, found by their ids.
std::vector<fs::path> unit_nodes(std::uint16_t vid, std::uint16_t pid) {
    std::vector<fs::path> nodes;
    const std::string ids = printf_text("%04x", vid), pids = printf_text("%04x", pid);
    std::error_code ec;
    for (const auto& usb : fs::directory_iterator("/sys/bus/usb/devices", ec))
        if (first_line(usb.path() / "idVendor") == ids &&
            first_line(usb.path() / "idProduct") == pids)
            nodes.push_back(fs::canonical(usb.path()));
    const std::string hid_id = printf_text("HID_ID=0003:%08X:%08X", vid, pid);
    for (const auto& raw : fs::directory_iterator("/sys/class/hidraw", ec)) {
        std::ifstream uevent(raw.path() / "device" / "uevent");
        for (std::string line; std::getline(uevent, line);)
            if (line == hid_id) nodes.push_back(fs::canonical(raw.path()));
    }
    return nodes;
}

// The tags that udev's rules give the device, as `udevadm test` works them out.
std::string tags_of(const fs::path& node) {
    const Finished f = run_program("/usr/bin/udevadm", {"test", node.string()}, {});
    EXPECT_EQ(f.status, 0) << f.err;
    for (const std::string& text : {f.out, f.err}) {
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            if (line.starts_with("TAGS=")) return line;
    }
    return "";
}

TEST(UdevRule, GivesTheUnitToThePersonAtTheDeskInBothIdentities) {
    // The rule is the same whichever library opens the nodes; the hidraw round checks it.
    if (const char* library = std::getenv("ZEMRO_HIDAPI");
        library && std::string_view(library).find("libusb") != std::string_view::npos)
        GTEST_SKIP() << "udev's rules are checked in the round through hidraw";
    const fs::path dir = test::fresh_test_dir("zemro-usb-udev");
    fs::create_directories(RULES);
    fs::remove(RULES / "70-zemro.rules");
    GadgetUnit gadget(unit_env(dir / "state", {{"ZEMRO_SIM_TIMELINE", "boot@0"}}));
    ASSERT_TRUE(wait_listed(BOOT_VID, BOOT_PID)) << gadget.output();

    const std::vector<fs::path> boot = unit_nodes(BOOT_VID, BOOT_PID);
    ASSERT_EQ(boot.size(), 2u) << "the bootloader's USB device and hidraw node";
    for (const fs::path& node : boot)
        EXPECT_EQ(tags_of(node).find(":uaccess:"), std::string::npos)
            << node << " without the rule";

    fs::copy_file(ZEMRO_UDEV_RULE, RULES / "70-zemro.rules");
    for (const fs::path& node : boot)
        EXPECT_NE(tags_of(node).find(":uaccess:"), std::string::npos) << node;

    const Finished run = run_program(ZEMRO_SIM_TOOL, {(dir / "state").string(), "run"}, {});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(wait_listed(APP_VID, APP_PID)) << gadget.output();
    const std::vector<fs::path> app = unit_nodes(APP_VID, APP_PID);
    ASSERT_EQ(app.size(), 2u) << "the running unit's USB device and hidraw node";
    for (const fs::path& node : app)
        EXPECT_NE(tags_of(node).find(":uaccess:"), std::string::npos) << node;

    fs::remove(RULES / "70-zemro.rules");
    EXPECT_TRUE(gadget.stop()) << gadget.output();
    fs::remove_all(dir);
}

}  // namespace
}  // namespace zemro::usb_test
