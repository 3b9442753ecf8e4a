// Every fault the simulated unit can be told to show.
#include "sim_library.h"

#include <thread>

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
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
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
