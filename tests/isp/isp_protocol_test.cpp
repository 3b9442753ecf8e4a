#include "fake_hid.h"
#include "isp.h"
#include "text_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <tuple>

using namespace zemro::isp;
using fake::Bytes;

namespace {

// An image whose bytes differ from packet to packet, so a misplaced chunk shows.
Bytes image_of(std::size_t n) {
    Bytes image(n);
    for (std::size_t i = 0; i < n; ++i) image[i] = static_cast<std::uint8_t>(i * 7 + i / 251 + 1);
    return image;
}

std::uint32_t u32_at(const Bytes& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& c) {
    return c.param.name;
}

class IspTest : public ::testing::Test {
protected:
    bool fresh_bus = (fake::reset(), true);  // before the device below is opened on it
    zemro::hid::Device dev{fake::api(), NUVOTON_VID, ISP_PID};
    std::vector<std::string> lines;
    ISP isp{dev, [this](const std::string& line) { lines.push_back(line); }};
};

TEST(Checksum16, SumsBytesModulo65536) {
    EXPECT_EQ(checksum16({}), 0);
    const Bytes abc = {'a', 'b', 'c'};
    EXPECT_EQ(checksum16(abc), 294);
    EXPECT_EQ(checksum16(Bytes(300, 0xFF)), 10964);  // 76500 wraps
}

TEST_F(IspTest, OpeningPacketsOfAWriteAreByteForByteTheUnitsProtocol) {
    const Bytes image = image_of(208660);
    isp.connect();
    EXPECT_EQ(isp.device_id(), 0x01B46F11u);
    EXPECT_EQ(isp.fw_version(), 0x32);
    isp.write_aprom(image);

    const std::vector<Bytes> expected_heads = {
        {0xAE, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0xA4, 0, 0, 0, 3, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0},
        {0xB1, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0xA6, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0xA0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0x14, 0x2F, 0x03, 0},
    };
    const std::uint16_t expected_sums[] = {0x00af, 0x00aa, 0x00b6, 0x00ad};
    const auto& written = fake::bus().written;
    ASSERT_GE(written.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const Bytes& report = written[i];
        ASSERT_EQ(report.size(), 65u);
        EXPECT_EQ(report[0], 0) << "report number";
        EXPECT_EQ(Bytes(report.begin() + 1, report.begin() + 17), expected_heads[i]);
        const Bytes tail(report.begin() + 17, report.end());
        if (i < 4) {
            EXPECT_EQ(tail, Bytes(48, 0));
            EXPECT_EQ(checksum16(std::span(report).subspan(1)), expected_sums[i]);
        } else {
            EXPECT_EQ(tail, Bytes(image.begin(), image.begin() + 48));
        }
    }
}

TEST_F(IspTest, LargeImageIsCutIntoNumberedPacketsWithProgressAfterEach) {
    const Bytes image = image_of(208660);
    std::vector<std::pair<std::size_t, std::size_t>> calls;
    isp.connect();
    isp.index = 9;  // as after device_id and fw_version
    EXPECT_EQ(
        isp.write_aprom(image, 0, [&](std::size_t d, std::size_t t) { calls.emplace_back(d, t); }),
        208660u);

    const std::vector<Bytes> all = fake::packets();
    const std::vector<Bytes> write(all.begin() + 2, all.end());
    ASSERT_EQ(write.size(), 3727u);
    ASSERT_EQ(calls.size(), 3727u);
    EXPECT_EQ(calls.front(), std::make_pair(std::size_t{48}, std::size_t{208660}));
    EXPECT_EQ(calls[1], std::make_pair(std::size_t{104}, std::size_t{208660}));
    EXPECT_EQ(calls.back(), std::make_pair(std::size_t{208660}, std::size_t{208660}));

    // Numbered 9, 11, 13...; the continuations carry the image in order.
    Bytes sent(write[0].begin() + 16, write[0].end());
    for (std::size_t i = 0; i < write.size(); ++i) {
        ASSERT_EQ(u32_at(write[i], 4), 9 + 2 * i) << "packet " << i;
        if (i == 0) continue;
        ASSERT_EQ(u32_at(write[i], 0), 0u) << "packet " << i;
        sent.insert(sent.end(), write[i].begin() + 8, write[i].end());
    }
    // The last one carries 12 image bytes and 44 zeros.
    sent.resize(sent.size() - 44);
    EXPECT_EQ(sent, image);
    EXPECT_EQ(Bytes(write.back().begin() + 20, write.back().end()), Bytes(44, 0));
    EXPECT_EQ(isp.index, 9 + 2 * 3727u);
}

struct SmallImage {
    std::size_t length;
    std::size_t packets;
};

class SmallImages : public IspTest, public ::testing::WithParamInterface<SmallImage> {};

TEST_P(SmallImages, TakeTheirPacketsAndCarryZerosAfterTheImage) {
    const auto [length, packet_count] = GetParam();
    const Bytes image = image_of(length);
    std::vector<std::pair<std::size_t, std::size_t>> calls;
    EXPECT_EQ(
        isp.write_aprom(image, 0, [&](std::size_t d, std::size_t t) { calls.emplace_back(d, t); }),
        length);

    const std::vector<Bytes> sent = fake::packets();
    ASSERT_EQ(sent.size(), packet_count);
    ASSERT_EQ(calls.size(), packet_count);
    EXPECT_EQ(calls.back(), std::make_pair(length, length));
    EXPECT_EQ(sent[0][0], 0xA0);
    EXPECT_EQ(u32_at(sent[0], 12), length);

    // Everything after the image bytes is zero, in the first packet and the last.
    const std::size_t in_first = std::min<std::size_t>(length, 48);
    EXPECT_EQ(Bytes(sent[0].begin() + 16, sent[0].begin() + 16 + in_first),
              Bytes(image.begin(), image.begin() + in_first));
    EXPECT_TRUE(
        std::all_of(sent[0].begin() + 16 + in_first, sent[0].end(), [](auto b) { return b == 0; }));
    if (packet_count == 2) {
        EXPECT_EQ(sent[1][8], image[48]);
        EXPECT_EQ(Bytes(sent[1].begin() + 9, sent[1].end()), Bytes(55, 0));
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, SmallImages,
                         ::testing::Values(SmallImage{0, 1}, SmallImage{48, 1}, SmallImage{49, 2}));

TEST_F(IspTest, EmptyImageReportsProgressOfZeroOfZero) {
    std::vector<std::pair<std::size_t, std::size_t>> calls;
    isp.write_aprom({}, 0, [&](std::size_t d, std::size_t t) { calls.emplace_back(d, t); });
    EXPECT_EQ(calls, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 0}}));
}

TEST_F(IspTest, WrongChecksumEchoIsNotedAndTheCommandSucceeds) {
    fake::bus().reply = [](const Bytes& p) {
        Bytes r = fake::unit_reply(p);
        r[0] = 0x34, r[1] = 0x12;
        return std::optional(r);
    };
    isp.connect();
    EXPECT_EQ(isp.device_id(), 0x01B46F11u);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "  note: checksum echo was 0x1234, expected 0x00af");
    EXPECT_EQ(lines[1], "  note: checksum echo was 0x1234, expected 0x00aa");
}

TEST_F(IspTest, MatchingEchoLogsNothingAndNoLogCallbackDropsNotes) {
    isp.connect();
    EXPECT_TRUE(lines.empty());

    fake::bus().reply = [](const Bytes& p) {
        Bytes r = fake::unit_reply(p);
        r[0] ^= 1;
        return std::optional(r);
    };
    ISP silent(dev);
    EXPECT_NO_THROW(silent.connect());
}

struct Unanswered {
    const char* name;
    std::uint8_t code;  // the command that gets no reply
    std::string message;
};

class Timeouts : public IspTest, public ::testing::WithParamInterface<Unanswered> {};

TEST_P(Timeouts, NameTheCommandAndStillAdvanceThePacketNumber) {
    const Unanswered& u = GetParam();
    int continuations = 0;
    fake::bus().reply = [&](const Bytes& p) -> std::optional<Bytes> {
        // For the continuation case, the second continuation packet goes unanswered.
        if (p[0] == u.code && (u.code != 0 || ++continuations == 2)) return std::nullopt;
        return fake::unit_reply(p);
    };
    std::size_t progress_calls = 0;
    try {
        isp.connect();
        isp.device_id();
        isp.write_aprom(image_of(500), 0, [&](std::size_t, std::size_t) { ++progress_calls; });
        FAIL() << "no error";
    } catch (const ISPError& e) {
        EXPECT_EQ(e.what(), u.message);
    }
    // Every packet written advanced the number, the unanswered one too.
    EXPECT_EQ(isp.index, 1 + 2 * fake::bus().written.size());
    if (u.code == 0) {
        EXPECT_EQ(progress_calls, 2u);  // the first packet and one continuation
    }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, Timeouts,
    ::testing::Values(
        Unanswered{"connect", 0xAE,
                   "the unit did not answer command 0xae. It is usually not in upgrade mode - see "
                   "the front LED."},
        Unanswered{"device_id", 0xB1,
                   "the unit did not answer command 0xb1. It is usually not in upgrade mode - see "
                   "the front LED."},
        Unanswered{"continuation", 0x00,
                   "the unit did not answer command 0x0. It is usually not in upgrade mode - see "
                   "the front LED."}),
    case_name<Unanswered>);

// Commands wait 3000 ms for their reply and the packets of a write 15000 ms, unless the link is
// given other waits; a wait given to `send` itself comes first.
TEST(ReplyWaitsTest, CommandsAndPacketsOfAWriteWaitTheirOwnTimes) {
    for (const auto& [waits, command, write] :
         {std::tuple{ReplyWaits{}, 3000, 15000},
          std::tuple{ReplyWaits{.command_ms = 7, .write_ms = 11}, 7, 11}}) {
        fake::reset();
        zemro::hid::Device dev{fake::api(), NUVOTON_VID, ISP_PID};
        ISP isp(dev, {}, waits);
        isp.connect();
        isp.device_id();
        isp.fw_version();
        isp.write_aprom(image_of(100));  // two packets
        isp.run_aprom();                 // reads nothing
        isp.send(CMD_READ_CONFIG);
        isp.send(CMD_READ_CONFIG, {}, 42);
        // The first packet is preceded by a look for late replies that does not wait, and so is
        // the first one after a packet whose reply no one read: this fake answers CMD_RUN_APROM
        // too, so that look finds that reply and looks once more. While every reply comes in
        // time, nothing else is read.
        EXPECT_EQ(fake::bus().read_waits, (std::vector<int>{0, command, command, command, command,
                                                            write, write, 0, 0, command, 42}));
    }
}

TEST_F(IspTest, NoCommandOffTheAllowListLeavesTheLibrary) {
    // The eight commands a firmware write may send: connect, sync the packet number, device id,
    // bootloader version, read configuration, write APROM, start APROM, and the continuation
    // packet. Every other byte value is refused.
    const std::vector<std::uint32_t> allowed = {0xAE, 0xA4, 0xB1, 0xA6, 0xA2, 0xA0, 0xAB, 0x00};
    std::vector<std::uint32_t> refused;
    for (std::uint32_t code = 0; code < 256; ++code)
        if (std::find(allowed.begin(), allowed.end(), code) == allowed.end())
            refused.push_back(code);
    // Codes above a byte, including ones whose low byte is an allowed command.
    for (std::uint32_t code : {0x100u, 0x1A0u, 0x100000AEu, 0xFFFFFFFFu}) refused.push_back(code);
    ASSERT_EQ(refused.size(), 248u + 4u);

    isp.connect();
    const std::size_t before = fake::bus().written.size();
    const std::uint32_t index = isp.index;
    for (std::uint32_t code : refused) {
        const std::string expected =
            zemro::printf_text("refusing to send command 0x%x - not on the allow list", code);
        try {
            isp.send(code);
            ADD_FAILURE() << "sent " << code;
        } catch (const ISPError& e) {
            EXPECT_EQ(e.what(), expected);
        }
    }
    EXPECT_EQ(fake::bus().written.size(), before);
    EXPECT_EQ(isp.index, index);

    // The allowed one that no operation uses still goes out.
    EXPECT_TRUE(isp.send(CMD_READ_CONFIG).has_value());
    EXPECT_EQ(fake::bus().written.size(), before + 1);
}

TEST_F(IspTest, ErasingTheChipIsRefusedWithItsCode) {
    try {
        isp.send(CMD_ERASE_ALL);
        FAIL();
    } catch (const ISPError& e) {
        EXPECT_STREQ(e.what(), "refusing to send command 0xa3 - not on the allow list");
    }
}

TEST_F(IspTest, PayloadLongerThanAPacketIsRefusedBeforeWriting) {
    try {
        isp.send(CMD_CONTINUATION, Bytes(57, 1));
        FAIL();
    } catch (const ISPError& e) {
        EXPECT_STREQ(e.what(), "payload of 57 exceeds 56");
    }
    EXPECT_TRUE(fake::bus().written.empty());
    EXPECT_EQ(isp.index, 1u);

    isp.send(CMD_CONTINUATION, Bytes(56, 1));
    EXPECT_EQ(fake::packets().at(0), [] {
        Bytes p(64, 1);
        std::fill(p.begin(), p.begin() + 8, 0);
        p[4] = 1;
        return p;
    }());
}

TEST_F(IspTest, ConnectRestartsNumberingAndRunApromAdvancesWithoutReading) {
    isp.connect();
    EXPECT_EQ(isp.index, 5u);
    isp.device_id();
    isp.connect();
    EXPECT_EQ(isp.index, 5u);

    fake::bus().reply = [](const Bytes&) { return std::optional<Bytes>(); };  // leaves the bus
    isp.run_aprom();
    EXPECT_EQ(isp.index, 7u);
    const Bytes last = fake::packets().back();
    EXPECT_EQ(last[0], 0xAB);
    EXPECT_EQ(u32_at(last, 4), 5u);
}

struct ShortReply {
    const char* name;
    std::uint8_t code;
    std::size_t length;
};

class ShortReplies : public IspTest, public ::testing::WithParamInterface<ShortReply> {};

TEST_P(ShortReplies, FailWithAPlainErrorNotAnIspError) {
    const ShortReply& s = GetParam();
    fake::bus().reply = [&](const Bytes& p) {
        Bytes r = fake::unit_reply(p);
        if (p[0] == s.code) r.resize(s.length);
        return std::optional(r);
    };
    auto run = [&] {
        isp.connect();
        isp.device_id();
        isp.fw_version();
    };
    try {
        run();
        FAIL() << "no error";
    } catch (const ISPError& e) {
        FAIL() << "ISPError: " << e.what();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("too short"), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Replies, ShortReplies,
                         ::testing::Values(ShortReply{"echo", 0xAE, 1},
                                           ShortReply{"device_id", 0xB1, 11},
                                           ShortReply{"version", 0xA6, 8}),
                         case_name<ShortReply>);

TEST_F(IspTest, ShortestRepliesThatHoldTheFieldsAreEnough) {
    fake::bus().reply = [](const Bytes& p) {
        Bytes r = fake::unit_reply(p);
        r.resize(p[0] == 0xB1 ? 12 : p[0] == 0xA6 ? 9 : 2);
        return std::optional(r);
    };
    isp.connect();
    EXPECT_EQ(isp.device_id(), 0x01B46F11u);
    EXPECT_EQ(isp.fw_version(), 0x32);
}

// Replies that came after their wait ran out (here two at once, as a unit that answered twice
// late would leave them) are read and dropped before the next packet goes out, with one note:
// the bootloader version comes from its own reply, not from the device id's (whose byte 8 is
// 0x11), and each packet of the write gets its own reply, the last one too.
TEST_F(IspTest, LateRepliesAreDroppedBeforeTheNextPacketWithOneNote) {
    isp.connect();
    fake::bus().reply = [](const Bytes& p) {
        return p[0] == 0xB1 ? std::nullopt : std::optional(fake::unit_reply(p));
    };
    EXPECT_THROW(isp.device_id(), ISPError);
    fake::bus().reply = fake::unit_reply;
    fake::bus().pending.push_back(fake::unit_reply(Bytes{0xB1}));
    fake::bus().pending.push_back(fake::unit_reply(Bytes{0xB1}));
    EXPECT_EQ(isp.fw_version(), 0x32);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "  note: dropped 2 replies that came after their wait had run out"}));
    isp.write_aprom(image_of(200));
    EXPECT_TRUE(fake::bus().pending.empty());
    EXPECT_EQ(lines.size(), 1u);
}

// A read error while looking for late replies is left to the packet's own read to report.
TEST_F(IspTest, ReadErrorsOfTheHidLibraryPassThroughUntouched) {
    fake::bus().read_fails = true;
    try {
        isp.connect();
        FAIL();
    } catch (const ISPError&) {
        FAIL() << "turned into ISPError";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("the fake device is not there"), std::string::npos);
    }
    EXPECT_EQ(isp.index, 3u);
}

}  // namespace
