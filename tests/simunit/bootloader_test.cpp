// The bootloader's side of the ISP conversation: one reply per packet with the sum echo and the
// asked-for values, APROM written from the write packets, and the restart into the new firmware.
#include "sim_library.h"

#include <chrono>

using namespace simtest;

namespace {

class Bootloader : public SimUnitTest {
protected:
    void SetUp() override {
        SimUnitTest::SetUp();
        setenv("ZEMRO_SIM_TIMELINE", "boot@0", 1);
    }
};

TEST_F(Bootloader, AnswersEachOpeningPacketWithItsSumAndValues) {
    struct Case {
        std::uint32_t cmd, number;
        Bytes payload;
        std::uint16_t sum;  // the packet's byte sum, as the bootloader must echo it
    };
    const Case cases[] = {{0xAE, 1, {}, 0x00af},
                          {0xA4, 3, le32(3), 0x00aa},
                          {0xB1, 5, {}, 0x00b6},
                          {0xA6, 7, {}, 0x00ad}};
    Device boot(*lib_, 0x0416, 0x3F00);
    ASSERT_TRUE(boot);
    for (const Case& c : cases) {
        Bytes p = packet(c.cmd, c.number, c.payload);
        ASSERT_EQ(sum16(p), c.sum);
        EXPECT_EQ(boot.write(report(p)), 65);
        auto reply = boot.read(1000);
        ASSERT_TRUE(reply && reply->size() == 64) << "command " << c.cmd;
        EXPECT_EQ(echo_of(*reply), c.sum) << "command " << c.cmd;
        if (c.cmd == 0xB1) {
            EXPECT_EQ(le32_at(*reply, 8), 0x01B46F11u);
        }
        if (c.cmd == 0xA6) {
            EXPECT_EQ((*reply)[8], 0x32);
        }
    }
    // One reply per packet: nothing more is waiting.
    EXPECT_EQ(boot.read(0), Bytes{});

    auto log = read_text(state_file("packets.log")).value_or("");
    EXPECT_NE(log.find("no=1 cmd=0xae bytes=ae000000010000000000000000000000 sum=0x00af\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 4);
    EXPECT_FALSE(std::filesystem::exists(state_file("violations.log")));
}

TEST_F(Bootloader, DeviceIdAndVersionAreSettable) {
    setenv("ZEMRO_SIM_DEVICE_ID", "305419896", 1);  // 0x12345678
    setenv("ZEMRO_SIM_BOOT_VERSION", "0x41", 1);
    Device boot(*lib_, 0x0416, 0x3F00);
    boot.write(report(packet(0xB1, 5)));
    auto id = boot.read(1000);
    boot.write(report(packet(0xA6, 7)));
    auto version = boot.read(1000);
    ASSERT_TRUE(id && version && id->size() == 64 && version->size() == 64);
    EXPECT_EQ(le32_at(*id, 8), 0x12345678u);
    EXPECT_EQ((*version)[8], 0x41);
}

// Image sizes around the packet boundaries: the first packet carries 48 bytes, each
// continuation 56, and APROM ends up exactly the image.
TEST_F(Bootloader, WriteLeavesApromEqualToTheImage) {
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{48}, std::size_t{49},
                             std::size_t{104}, std::size_t{105}, std::size_t{3000}}) {
        SCOPED_TRACE(size);
        Device boot(*lib_, 0x0416, 0x3F00);
        Bytes image = image_with_version("1.0.0", 3000);
        image.resize(size);
        write_image(boot, image);
        EXPECT_EQ(read_bytes(state_file("aprom.bin")), image);
    }
    EXPECT_FALSE(std::filesystem::exists(state_file("violations.log")));
}

TEST_F(Bootloader, AShorterWriteReplacesALongerApromAndZeroPaddingIsNotStored) {
    Device boot(*lib_, 0x0416, 0x3F00);
    write_image(boot, image_with_version("1.0.0", 5000));
    Bytes shorter = image_with_version("1.0.1", 100);  // its last packet is mostly padding
    write_image(boot, shorter);
    EXPECT_EQ(read_bytes(state_file("aprom.bin")), shorter);
}

TEST_F(Bootloader, RunApromRestartsIntoTheWrittenVersion) {
    setenv("ZEMRO_SIM_RESTART_MS", "300", 1);
    Bytes image = image_with_version("2.3.4", 1000);
    {
        Device boot(*lib_, 0x0416, 0x3F00);
        std::uint32_t next = write_image(boot, image);
        EXPECT_EQ(boot.write(report(packet(0xAB, next))), 65);
        // No reply to CMD_RUN_APROM: the bootloader has left, so the read fails.
        EXPECT_EQ(boot.read(50), std::nullopt);
        EXPECT_NE(boot.error().find("0416:3f00"), std::string::npos);
    }
    EXPECT_TRUE(std::filesystem::exists(state_file("restart")));
    EXPECT_EQ(lib_->ids(), std::vector<std::string>{});
    // The unit's clock moved past the restart, which it made at the time the file holds.
    const std::optional<std::string> restarted = read_text(state_file("restart"));
    ASSERT_TRUE(restarted);
    set_elapsed(std::stod(*restarted) + 0.4);
    EXPECT_EQ(lib_->ids(), std::vector<std::string>{"04d8:00cd"});
    EXPECT_EQ(query_version(), "2.3.4");
    EXPECT_EQ(read_bytes(state_file("aprom.bin")), image);
    EXPECT_FALSE(std::filesystem::exists(state_file("violations.log")));
}

// hid_read_timeout really waits for the turnaround, and returns 0 when its time-out passes first.
TEST_F(Bootloader, RepliesComeAfterTheTurnaround) {
    setenv("ZEMRO_SIM_TURNAROUND_MS", "150", 1);
    Device boot(*lib_, 0x0416, 0x3F00);
    boot.write(report(packet(0xAE, 1)));
    auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(boot.read(20), Bytes{});
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(20));
    auto reply = boot.read(2000);
    ASSERT_TRUE(reply && reply->size() == 64);
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(150));
    EXPECT_EQ(echo_of(*reply), 0x00af);
}

TEST_F(Bootloader, AReadWithNothingDueWaitsOutItsTimeOut) {
    setenv("ZEMRO_SIM_BLOCK_MS", "100", 1);
    Device boot(*lib_, 0x0416, 0x3F00);
    auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(boot.read(120), Bytes{});
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(120));

    // A blocking hid_read waits as long as ZEMRO_SIM_BLOCK_MS, then gives up with 0.
    unsigned char buffer[64];
    before = std::chrono::steady_clock::now();
    EXPECT_EQ(lib_->read(boot.get(), buffer, sizeof buffer), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(100));
    // Non-blocking: answers at once.
    lib_->set_nonblocking(boot.get(), 1);
    EXPECT_EQ(lib_->read(boot.get(), buffer, sizeof buffer), 0);
}

}  // namespace
