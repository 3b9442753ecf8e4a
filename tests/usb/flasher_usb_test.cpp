// The bench flasher through the kernel's USB stack and the real HID library that ZEMRO_HIDAPI
// names, against the simulated unit served as a USB gadget.
#include "gadget_unit.h"
#include "recovery_text.h"
#include "test_dir.h"
#include "text_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace zemro::usb_test {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// One packet as the unit's bootloader records it: the number, the command, the first 16 bytes
// and the sum of all 64.
std::string packet_line(const Bytes& packet) {
    std::string head;
    unsigned sum = 0;
    for (std::size_t i = 0; i < packet.size(); ++i) {
        if (i < 16) head += printf_text("%02x", packet[i]);
        sum += packet[i];
    }
    const unsigned number = packet[4] | packet[5] << 8 | packet[6] << 16 | packet[7] << 24;
    return printf_text("no=%u cmd=0x%x bytes=%s sum=0x%04x", number, packet[0], head.c_str(),
                       sum & 0xFFFF);
}

void put32(Bytes& packet, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) packet[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The packets of a dry run, and of a write of `image` when one is given, as the ISP protocol
// numbers and fills them.
std::vector<std::string> expected_packets(const Bytes* image) {
    std::vector<Bytes> packets;
    std::uint32_t number = 1;
    const auto next = [&](std::uint8_t command) -> Bytes& {
        Bytes& p = packets.emplace_back(64, 0);
        p[0] = command;
        put32(p, 4, number);
        number += 2;
        return p;
    };
    next(0xAE);
    put32(next(0xA4), 8, 3);
    next(0xB1);
    next(0xA6);
    if (image) {
        Bytes& first = next(0xA0);
        put32(first, 12, static_cast<std::uint32_t>(image->size()));
        std::size_t done = std::min<std::size_t>(48, image->size());
        std::copy_n(image->begin(), done, first.begin() + 16);
        while (done < image->size()) {
            const std::size_t n = std::min<std::size_t>(56, image->size() - done);
            Bytes& p = next(0x00);
            std::copy_n(image->begin() + static_cast<std::ptrdiff_t>(done), n, p.begin() + 8);
            done += n;
        }
        next(0xAB);
    }
    std::vector<std::string> lines;
    for (const Bytes& p : packets) lines.push_back(packet_line(p));
    return lines;
}

class FlasherOverUsb : public ::testing::Test {
protected:
    void SetUp() override {
        dir = test::fresh_test_dir("zemro-usb-isp");
        state = dir / "state";
        image.resize(10000);
        for (std::size_t i = 0; i < image.size(); ++i)
            image[i] = static_cast<std::uint8_t>(i * 13 + i / 509);
        std::ofstream(dir / "image.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()),
                   static_cast<std::streamsize>(image.size()));
    }

    void TearDown() override {
        if (gadget) {
            EXPECT_TRUE(gadget->stop()) << gadget->output();
            gadget.reset();
        }
        for (const fs::path& unit : {state, state / "unit2", state / "unit3"})
            EXPECT_FALSE(fs::exists(unit / "violations.log")) << read_file(unit / "violations.log");
        fs::remove_all(dir);
    }

    // The unit(s) on the bus in upgrade mode, with these settings.
    void serve(const Env& settings, std::size_t units = 1, std::vector<std::string> args = {}) {
        Env unit = unit_env(state, settings);
        unit["ZEMRO_SIM_TIMELINE"] = "boot@0";
        unit["ZEMRO_SIM_UNITS"] = std::to_string(units);
        gadget = std::make_unique<GadgetUnit>(unit, std::move(args));
        ASSERT_TRUE(wait_listed(BOOT_VID, BOOT_PID, units))
            << "the unit never came onto the bus: " << gadget->output();
    }

    Finished flash(std::vector<std::string> args) {
        args.insert(args.begin(), {"--firmware", (dir / "image.bin").string()});
        return run_program(ZEMRO_ISP_EXE, args, {});
    }

    std::string aprom(const fs::path& unit) const { return read_file(unit / "aprom.bin"); }
    bool holds_image(const fs::path& unit) const {
        return aprom(unit) == std::string(image.begin(), image.end());
    }

    fs::path dir, state;
    Bytes image;
    std::unique_ptr<GadgetUnit> gadget;
};

TEST_F(FlasherOverUsb, DryRunReadsTheUnitAndSendsNothingElse) {
    serve({});
    const Finished f = flash({});
    ASSERT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(f.err, "");
    const std::vector<std::string> lines = lines_of(f.out);
    ASSERT_GE(lines.size(), 12u) << f.out;
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 4, lines.begin() + 11),
              (std::vector<std::string>{"opened 0416:3f00", "", "unit",
                                        "   device id     0x01b46f11", "   bootloader    0x32", "",
                                        "DRY RUN. Connected, read the unit, wrote nothing."}));
    EXPECT_EQ(lines_of(read_file(state / "packets.log")), expected_packets(nullptr));
    EXPECT_FALSE(fs::exists(state / "aprom.bin"));
}

// The image arrives in APROM byte for byte, in exactly the packets of the protocol, and the unit
// comes back running it.
TEST_F(FlasherOverUsb, WriteLeavesTheImageInApromAndTheUnitComesBack) {
    serve({{"ZEMRO_SIM_RESTART_MS", "300"}});
    const Finished f = flash({"--write"});
    ASSERT_EQ(f.status, 0) << f.out << f.err;
    EXPECT_EQ(f.err, "");
    EXPECT_TRUE(holds_image(state)) << "APROM holds " << aprom(state).size() << " bytes";
    EXPECT_EQ(lines_of(read_file(state / "packets.log")), expected_packets(&image));
    EXPECT_TRUE(wait_listed(APP_VID, APP_PID)) << gadget->output();
    EXPECT_TRUE(wait_listed(BOOT_VID, BOOT_PID, 0));
}

// With 64-byte packets every 64-byte report fills its packet, and the unit's controller ends
// each one with a zero-length packet, which hidapi's libusb build hands on as an empty read.
TEST_F(FlasherOverUsb, WriteGoesThroughZeroLengthPackets) {
    serve({}, 1, {"--packet-bytes", "64"});
    const Finished f = flash({"--write"});
    ASSERT_EQ(f.status, 0) << f.out << f.err;
    EXPECT_TRUE(holds_image(state)) << "APROM holds " << aprom(state).size() << " bytes";
}

// The unit leaves the bus in the middle of the write: the reason is a finished sentence that
// names the unit, whatever words the library has for it.
TEST_F(FlasherOverUsb, UnitLeavingMidWriteIsNamedInAFinishedSentence) {
    serve({{"ZEMRO_SIM_VANISH_AT_PACKET", "20"}});
    const Finished f = flash({"--write"});
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.err, "\nReading from the HID device failed: device 0416:3f00 has left the bus.\n");
    EXPECT_EQ(aprom(state).substr(0, 48 + 18 * 56),
              std::string(image.begin(), image.begin() + 48 + 18 * 56));
}

TEST_F(FlasherOverUsb, UnitThatDoesNotAnswerIsToldSo) {
    serve({{"ZEMRO_SIM_NO_REPLY", "0xae"}});
    const Finished f = flash({"--write"});
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.err,
              "\nthe unit did not answer command 0xae. It is usually not in upgrade mode - see "
              "the front LED.\n");
    EXPECT_FALSE(fs::exists(state / "aprom.bin"));
}

// Nothing on the bus: the listing of every HID device is empty, and the recovery text follows.
TEST_F(FlasherOverUsb, NoUnitListsAnEmptyBusAndTellsTheWayIntoUpgradeMode) {
    ASSERT_TRUE(wait_listed(BOOT_VID, BOOT_PID, 0));
    const Finished f = flash({"--write"});
    EXPECT_EQ(f.status, 1);
    EXPECT_TRUE(f.out.ends_with("no device at 0416:3f00. Every HID device currently attached:\n"))
        << f.out;
    EXPECT_EQ(f.err, "\n" + test::recovery_text_0416_3f00("zemro-isp") + "\n");
}

// Three units, each on a bus of its own, written at once; the second leaves mid-write and fails
// alone.
TEST_F(FlasherOverUsb, BenchOfThreeWritesTheOthersWhenOneLeaves) {
    serve({{"ZEMRO_SIM_UNIT2_VANISH_AT_PACKET", "10"}}, 3);
    const std::vector<std::string> paths = listed_paths(BOOT_VID, BOOT_PID);
    const Finished f = flash({"--write", "--all"});
    EXPECT_EQ(f.status, 1) << f.out << f.err;
    EXPECT_TRUE(holds_image(state));
    EXPECT_TRUE(holds_image(state / "unit3"));
    EXPECT_FALSE(holds_image(state / "unit2"));

    // The closing table: one row per unit, under the path the library gave it.
    std::vector<std::string> lines = lines_of(f.out);
    const auto header = std::find_if(
        lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("   unit "); });
    ASSERT_NE(header, lines.end()) << f.out;
    lines.erase(lines.begin(), header);
    int written = 0, left = 0;
    for (const std::string& path : paths) {
        const auto row = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.starts_with("   " + path + " ");
        });
        ASSERT_NE(row, lines.end()) << path << " has no row in\n" << f.out;
        if (row->find(" written ") != std::string::npos) ++written;
        if (row->find("Reading from the HID device failed: device 0416:3f00 has left the bus.") !=
            std::string::npos)
            ++left;
    }
    EXPECT_EQ(written, 2) << f.out;
    EXPECT_EQ(left, 1) << f.out;
}

}  // namespace
}  // namespace zemro::usb_test
