// Every fault the simulated unit can be told to show.
#include "sim_library.h"

#include <filesystem>
#include <fstream>

using namespace simtest;

namespace {

class Faults : public SimUnitTest {
protected:
    void SetUp() override {
        SimUnitTest::SetUp();
        setenv("ZEMRO_SIM_TIMELINE", "boot@0", 1);
        setenv("ZEMRO_SIM_APP_STREAM_MS", "10", 1);
    }

    // Sends one packet and says whether a reply came within a short time.
    static bool answered(Device& boot, std::uint32_t cmd, std::uint32_t number,
                         const Bytes& payload = {}) {
        boot.write(report(packet(cmd, number, payload)));
        auto reply = boot.read(100);
        return reply && !reply->empty();
    }

    // The first packet of a write of `total` bytes (no image bytes carried: they are not needed).
    static Bytes update_payload(std::uint32_t start, std::uint32_t total) {
        Bytes payload = le32(start);
        Bytes t = le32(total);
        payload.insert(payload.end(), t.begin(), t.end());
        return payload;
    }
};

TEST_F(Faults, NoReplyToTheNamedCommands) {
    setenv("ZEMRO_SIM_NO_REPLY", "0xb1, a6", 1);
    Device boot(*lib_, 0x0416, 0x3F00);
    EXPECT_TRUE(answered(boot, 0xAE, 1));
    EXPECT_FALSE(answered(boot, 0xB1, 3));
    EXPECT_FALSE(answered(boot, 0xA6, 5));
    EXPECT_TRUE(answered(boot, 0xA4, 7, le32(7)));
}

TEST_F(Faults, NoReplyToTheNthPacketOfAWrite) {
    setenv("ZEMRO_SIM_NO_REPLY_PACKET", "3", 1);
    Device boot(*lib_, 0x0416, 0x3F00);
    EXPECT_TRUE(answered(boot, 0xAE, 1));  // not part of a write
    EXPECT_TRUE(answered(boot, 0xA0, 3, update_payload(0, 48 + 56 * 3)));
    EXPECT_TRUE(answered(boot, 0x00, 5));
    EXPECT_FALSE(answered(boot, 0x00, 7));
    EXPECT_TRUE(answered(boot, 0x00, 9));
    // A new write counts from 1 again.
    EXPECT_TRUE(answered(boot, 0xA0, 11, update_payload(0, 48 + 56 * 3)));
    EXPECT_TRUE(answered(boot, 0x00, 13));
    EXPECT_FALSE(answered(boot, 0x00, 15));
}

// A paused write says so in the state folder and answers its packet only once told to go on;
// until then every read of the reply waits in vain.
TEST_F(Faults, APausedWriteAnswersOnceToldToGoOn) {
    setenv("ZEMRO_SIM_PAUSE_AT_PACKET", "2", 1);
    Device boot(*lib_, 0x0416, 0x3F00);
    EXPECT_TRUE(answered(boot, 0xA0, 1, update_payload(0, 48 + 56 * 2)));
    EXPECT_FALSE(std::filesystem::exists(state_file("paused")));
    EXPECT_FALSE(answered(boot, 0x00, 3));
    EXPECT_EQ(read_text(state_file("paused")), "2\n");
    const auto none = boot.read(0);
    EXPECT_TRUE(!none || none->empty());
    std::ofstream(state_file("go-on")) << "\n";
    const auto reply = boot.read(100);
    ASSERT_TRUE(reply && reply->size() == 64);
    EXPECT_EQ((*reply)[4], 4);  // the reply to packet 3
    EXPECT_TRUE(answered(boot, 0x00, 5));
}

// A late reply is held back while the program waits for it and comes right after the wait ran out.
// A packet sent while a reply lies unread is a violation: that reply would be taken for its own.
TEST_F(Faults, ALateReplyComesOnlyAfterTheWaitRanOut) {
    setenv("ZEMRO_SIM_LATE_REPLY", "0xb1", 1);
    Device boot(*lib_, 0x0416, 0x3F00);
    EXPECT_TRUE(answered(boot, 0xAE, 1));
    EXPECT_FALSE(answered(boot, 0xB1, 3));
    const auto late = boot.read(0);
    ASSERT_TRUE(late && late->size() == 64);
    EXPECT_EQ((*late)[8], 0x11);  // the device id's first byte
    EXPECT_FALSE(std::filesystem::exists(state_file("violations.log")));

    // The same again, with the late reply left unread when the next packet goes out.
    EXPECT_FALSE(answered(boot, 0xB1, 5));
    EXPECT_TRUE(answered(boot, 0xA6, 7));
    const auto violations = read_text(state_file("violations.log"));
    ASSERT_TRUE(violations);
    EXPECT_NE(violations->find("packet number 7 (command 0xa6) arrived while 1 earlier reply has "
                               "not been read"),
              std::string::npos)
        << *violations;
}

// Two handles on one unit, as two programs would have: their packets go into one write, in the
// order they arrive.
TEST_F(Faults, PacketsFromTwoHandlesGoIntoOneWrite) {
    Device first(*lib_, 0x0416, 0x3F00);
    Device second(*lib_, 0x0416, 0x3F00);
    Bytes payload = update_payload(0, 48 + 56 * 2);
    payload.resize(56, 0x11);
    EXPECT_TRUE(answered(first, 0xA0, 9, payload));
    EXPECT_TRUE(answered(second, 0x00, 11, Bytes(56, 0x22)));
    EXPECT_TRUE(answered(first, 0x00, 11, Bytes(56, 0x33)));
    Bytes expected(48, 0x11);
    expected.insert(expected.end(), 56, 0x22);
    expected.insert(expected.end(), 56, 0x33);
    EXPECT_EQ(read_bytes(state_file("aprom.bin")), expected);
}

TEST_F(Faults, EveryReplyCarriesTheWrongEcho) {
    setenv("ZEMRO_SIM_BAD_ECHO", "0x1234", 1);
    Device boot(*lib_, 0x0416, 0x3F00);
    for (std::uint32_t cmd : {0xAEu, 0xB1u}) {
        boot.write(report(packet(cmd, 1)));
        auto reply = boot.read(500);
        ASSERT_TRUE(reply && reply->size() == 64);
        EXPECT_EQ(echo_of(*reply), 0x1234);
    }
}

TEST_F(Faults, AnOpenFailsThoughTheDeviceIsListed) {
    struct Case {
        const char* fails;
        const char* timeline;
        std::uint16_t vid, pid;
        bool opens;
    };
    const Case cases[] = {
        {"boot", "boot@0", 0x0416, 0x3F00, false}, {"all", "boot@0", 0x0416, 0x3F00, false},
        {"app", "app@0", 0x04D8, 0x00CD, false},   {"all", "app@0", 0x04D8, 0x00CD, false},
        {"app", "boot@0", 0x0416, 0x3F00, true},   {"boot", "app@0", 0x04D8, 0x00CD, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fails) + " " + c.timeline);
        setenv("ZEMRO_SIM_OPEN_FAILS", c.fails, 1);
        setenv("ZEMRO_SIM_TIMELINE", c.timeline, 1);
        EXPECT_EQ(lib_->list(c.vid, c.pid).size(), 1u);
        Device dev(*lib_, c.vid, c.pid);
        EXPECT_EQ(static_cast<bool>(dev), c.opens);
        if (!c.opens) {
            char ids[16];
            std::snprintf(ids, sizeof ids, "%04x:%04x", c.vid, c.pid);
            EXPECT_EQ(lib_->last_error(),
                      std::string("device ") + ids + " is held by another program");
        }
    }
}

TEST_F(Faults, ABootloaderThatNeverAppears) {
    setenv("ZEMRO_SIM_TIMELINE", "app@0,none@1", 1);
    set_elapsed(100);
    EXPECT_TRUE(lib_->list(0x0416, 0x3F00).empty());
    Device boot(*lib_, 0x0416, 0x3F00);
    EXPECT_FALSE(boot);
    EXPECT_EQ(lib_->last_error(), "no HID device 0416:3f00 on the simulated bus");
}

TEST_F(Faults, TheBootloaderVanishesMidWrite) {
    setenv("ZEMRO_SIM_VANISH_AT_PACKET", "2", 1);
    Device boot(*lib_, 0x0416, 0x3F00);
    EXPECT_TRUE(answered(boot, 0xA0, 1, update_payload(0, 200)));
    EXPECT_EQ(boot.write(report(packet(0x00, 3))), -1);
    EXPECT_NE(boot.error().find("left the bus"), std::string::npos) << boot.error();
    EXPECT_EQ(boot.read(10), std::nullopt);
    EXPECT_EQ(boot.write(report(packet(0x00, 5))), -1);
    EXPECT_TRUE(lib_->list().empty());
    // It stays away for the next process too.
    Device again(*lib_, 0x0416, 0x3F00);
    EXPECT_FALSE(again);
}

TEST_F(Faults, AUnitThatNeverComesBack) {
    setenv("ZEMRO_SIM_NEVER_BACK", "1", 1);
    setenv("ZEMRO_SIM_RESTART_MS", "10", 1);
    {
        Device boot(*lib_, 0x0416, 0x3F00);
        boot.write(report(packet(0xAB, 1)));
    }
    // Well past the moment it would have come back.
    const std::optional<std::string> restarted = read_text(state_file("restart"));
    ASSERT_TRUE(restarted);
    set_elapsed(std::stod(*restarted) + 1);
    EXPECT_TRUE(lib_->list().empty());
}

TEST_F(Faults, AUnitThatComesBackButNeverAnswers) {
    setenv("ZEMRO_SIM_TIMELINE", "app@0", 1);
    setenv("ZEMRO_SIM_APP_SILENT", "1", 1);
    Device app(*lib_, 0x04D8, 0x00CD);
    app.write(version_query());
    for (int i = 0; i < 10; ++i) {
        auto got = app.read(500);
        ASSERT_TRUE(got && !got->empty());
        EXPECT_NE((*got)[0], 0xB4);
    }
}

TEST_F(Faults, TheRunningFirmwareVanishesAfterTheQuery) {
    setenv("ZEMRO_SIM_TIMELINE", "app@0", 1);
    setenv("ZEMRO_SIM_APP_VANISH_AFTER_QUERY", "1", 1);
    Device app(*lib_, 0x04D8, 0x00CD);
    EXPECT_EQ(app.write(version_query()), 65);
    EXPECT_EQ(app.read(500), std::nullopt);
    EXPECT_NE(app.error().find("04d8:00cd has left the simulated bus"), std::string::npos);
    EXPECT_TRUE(lib_->list().empty());
}

}  // namespace
