// The write sequence on the simulated unit: the order of its steps, what a dry run leaves out,
// the two ways of taking a unit that will not say who it is, and the failures before and during
// the write, each with the handle closed again (the fixture checks that every open was closed).
#include "write_sequence.h"

#include "fake_hid.h"
#include "recovery_text.h"
#include "sim_bus.h"
#include "text_helpers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

using namespace zemro::isp;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;
using Events = std::vector<std::string>;

namespace {

// Waits short enough that an unanswered packet costs a test little: the simulated unit answers
// at once unless it is told not to.
constexpr ReplyWaits kShortWaits{.command_ms = 100, .write_ms = 100};

// An image whose bytes differ from packet to packet; 3001 bytes end on a short packet.
std::vector<std::uint8_t> image_of(std::size_t size = 3001) {
    std::vector<std::uint8_t> image(size);
    for (std::size_t i = 0; i < size; ++i) image[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return image;
}

// Every step of the sequence as one line of text, in the order in which it was told.
WriteSteps recording(Events& events, std::vector<std::pair<std::size_t, std::size_t>>& progress,
                     bool identity_required) {
    WriteSteps steps;
    steps.log = [&events](const std::string& line) { events.push_back(line); };
    steps.connecting = [&events] { events.push_back("connecting"); };
    steps.identifying = [&events] { events.push_back("identifying"); };
    steps.identity_required = identity_required;
    steps.device_id = [&events](std::uint32_t id) {
        events.push_back(zemro::printf_text("device id 0x%08x", id));
    };
    steps.device_id_unavailable = [&events](const ISPError& e) {
        events.push_back(std::string("device id unavailable: ") + e.what());
    };
    steps.bootloader = [&events](std::uint8_t v) {
        events.push_back(zemro::printf_text("bootloader 0x%02x", v));
    };
    steps.bootloader_unavailable = [&events](const ISPError& e) {
        events.push_back(std::string("bootloader unavailable: ") + e.what());
    };
    steps.dry_run_ends = [&events] { events.push_back("dry run ends"); };
    steps.writing = [&events] { events.push_back("writing"); };
    steps.progress = [&progress](std::size_t done, std::size_t total) {
        progress.emplace_back(done, total);
    };
    steps.written = [&events](double seconds) {
        events.push_back(seconds >= 0 ? "written" : "written in negative time");
    };
    steps.started = [&events] { events.push_back("started"); };
    return steps;
}

std::string no_answer(const char* code) {
    return std::string("the unit did not answer command ") + code +
           ". It is usually not in upgrade mode - see the front LED.";
}

class WriteSequence : public zemro::test::SimBus {
protected:
    void SetUp() override {
        SimBus::SetUp();
        set("ZEMRO_SIM_TIMELINE", "boot@0");
    }
    // From here on the events show where the handle is closed.
    void show_the_close() {
        zemro::test::CountedHid::closing = [this] { events.push_back("closed"); };
    }

    bool run(const std::vector<std::uint8_t>& image, bool dry_run = false,
             bool identity_required = true) {
        return write_sequence(hid(), std::nullopt, std::nullopt, image, dry_run,
                              recording(events, progress, identity_required), kShortWaits);
    }
    // The error's text, or "(no error)".
    std::string error_of(const std::vector<std::uint8_t>& image, bool identity_required = true) {
        try {
            run(image, false, identity_required);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "(no error)";
    }

    // The commands the unit received, in order, as "0xae" and so on.
    std::vector<std::string> commands() const {
        std::vector<std::string> codes;
        std::istringstream log(read("packets.log"));
        for (std::string line; std::getline(log, line);) {
            const auto at = line.find("cmd=");
            codes.push_back(line.substr(at + 4, line.find(' ', at) - at - 4));
        }
        return codes;
    }
    bool wrote() const {
        const auto sent = commands();
        return std::find(sent.begin(), sent.end(), "0xa0") != sent.end();
    }
    bool started() const { return std::filesystem::exists(state_ / "restart"); }

    Events events;
    std::vector<std::pair<std::size_t, std::size_t>> progress;
};

TEST_F(WriteSequence, FullWriteTellsEveryStepInOrderAndStartsTheImageItWrote) {
    const auto image = image_of();
    show_the_close();
    EXPECT_TRUE(run(image));

    EXPECT_THAT(events,
                ElementsAre("opened 0416:3f00", "connecting", "identifying", "device id 0x01b46f11",
                            "bootloader 0x32", "writing", "written", "started", "closed"));
    const std::string aprom = read("aprom.bin");
    EXPECT_EQ(aprom, std::string(image.begin(), image.end()));
    // 48 bytes in the first packet, 56 in each of the 53 after it, progress after every one.
    ASSERT_EQ(progress.size(), 54u);
    EXPECT_EQ(progress.front(), std::make_pair(std::size_t{48}, image.size()));
    EXPECT_EQ(progress.back(), std::make_pair(image.size(), image.size()));
    std::vector<std::string> expected = {"0xae", "0xa4", "0xb1", "0xa6", "0xa0"};
    expected.insert(expected.end(), 53, "0x0");
    expected.push_back("0xab");
    EXPECT_EQ(commands(), expected);
    EXPECT_TRUE(started());
    EXPECT_EQ(zemro::test::CountedHid::opens, 1);
}

// The dry run says so while the device is still open; the close is the last thing it does.
TEST_F(WriteSequence, DryRunStopsOnceTheUnitIsIdentified) {
    show_the_close();
    EXPECT_FALSE(run(image_of(), true));
    EXPECT_THAT(events,
                ElementsAre("opened 0416:3f00", "connecting", "identifying", "device id 0x01b46f11",
                            "bootloader 0x32", "dry run ends", "closed"));
    EXPECT_THAT(commands(), ElementsAre("0xae", "0xa4", "0xb1", "0xa6"));
    EXPECT_TRUE(progress.empty());
    EXPECT_FALSE(started());
    EXPECT_EQ(zemro::test::CountedHid::opens, 1);
}

TEST_F(WriteSequence, NoBootloaderListsTheBusAndEndsWithTheRecoveryText) {
    set("ZEMRO_SIM_TIMELINE", "none@0");
    set("ZEMRO_SIM_EXTRA_DEVICES", "046d:c077:Logitech:USB Optical Mouse");
    try {
        run(image_of());
        FAIL() << "no error";
    } catch (const ISPError& e) {
        EXPECT_EQ(e.what(), zemro::test::recovery_text_0416_3f00("zemro-isp"));
    }
    EXPECT_THAT(events, ElementsAre("no device at 0416:3f00. Every HID device currently attached:",
                                    "   046d:c077  Logitech USB Optical Mouse"));
    EXPECT_EQ(zemro::test::CountedHid::opens, 0);
}

TEST_F(WriteSequence, MissingHidLibraryFailsBeforeAnyStepWithHowToInstallIt) {
    try {
        write_sequence(nullptr, std::nullopt, std::nullopt, image_of(), false,
                       recording(events, progress, true));
        FAIL() << "no error";
    } catch (const ISPError& e) {
        const std::string text = e.what();
        EXPECT_THAT(text, HasSubstr("not installed"));
        EXPECT_THAT(text, HasSubstr("\n    sudo apt-get install libhidapi-hidraw0\n"));
        EXPECT_THAT(text, HasSubstr("\"hidapi.dll\""));
        EXPECT_EQ(text.back(), '.');
    }
    EXPECT_TRUE(events.empty());
}

// A command left unanswered before the write: connecting always ends the sequence; an
// identifying read ends it only where the identity is required.
struct Unanswered {
    const char* name;
    const char* code;
    bool identity_required;
    std::string error;  // empty: the sequence goes on and writes
    Events after_opening;
    std::vector<std::string> asked;  // the commands sent, where the sequence ends
};

class UnansweredBeforeTheWrite : public WriteSequence,
                                 public ::testing::WithParamInterface<Unanswered> {};

TEST_P(UnansweredBeforeTheWrite, EndsTheSequenceOrIsPassedOver) {
    const Unanswered& u = GetParam();
    set("ZEMRO_SIM_NO_REPLY", u.code);
    EXPECT_EQ(error_of(image_of(100), u.identity_required),
              u.error.empty() ? "(no error)" : u.error);

    Events expected = {"opened 0416:3f00"};
    expected.insert(expected.end(), u.after_opening.begin(), u.after_opening.end());
    EXPECT_THAT(events, ElementsAreArray(expected));
    if (!u.error.empty()) {
        EXPECT_EQ(commands(), u.asked);
    }
    EXPECT_EQ(wrote(), u.error.empty());
    EXPECT_EQ(started(), u.error.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Packets, UnansweredBeforeTheWrite,
    ::testing::Values(
        Unanswered{"connect", "0xae", false, no_answer("0xae"), {"connecting"}, {"0xae"}},
        // A failed device id leaves the bootloader version unasked.
        Unanswered{"required_device_id",
                   "0xb1",
                   true,
                   no_answer("0xb1"),
                   {"connecting", "identifying"},
                   {"0xae", "0xa4", "0xb1"}},
        Unanswered{"required_bootloader",
                   "0xa6",
                   true,
                   no_answer("0xa6"),
                   {"connecting", "identifying", "device id 0x01b46f11"},
                   {"0xae", "0xa4", "0xb1", "0xa6"}},
        Unanswered{"optional_device_id",
                   "0xb1",
                   false,
                   "",
                   {"connecting", "identifying", "device id unavailable: " + no_answer("0xb1"),
                    "bootloader 0x32", "writing", "written", "started"},
                   {}},
        Unanswered{
            "optional_bootloader",
            "0xa6",
            false,
            "",
            {"connecting", "identifying", "device id 0x01b46f11",
             "bootloader unavailable: " + no_answer("0xa6"), "writing", "written", "started"},
            {}}),
    [](const auto& c) { return std::string(c.param.name); });

// The write stopping part-way, whichever way: the unit leaving the bus (the HID library's own
// error, passed on unchanged) or a packet of the write left unanswered.
struct PartWay {
    const char* name;
    const char* setting;
    const char* value;
    const char* error;
    std::size_t packets_answered;
};

class WriteStoppingPartWay : public WriteSequence, public ::testing::WithParamInterface<PartWay> {};

TEST_P(WriteStoppingPartWay, EndsWithTheErrorAndNeverStartsTheImage) {
    const PartWay& p = GetParam();
    set(p.setting, p.value);
    EXPECT_THAT(error_of(image_of()), HasSubstr(p.error));
    EXPECT_EQ(events.back(), "writing");
    EXPECT_EQ(progress.size(), p.packets_answered);
    EXPECT_FALSE(started());
    EXPECT_EQ(zemro::test::CountedHid::opens, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, WriteStoppingPartWay,
    ::testing::Values(PartWay{"unit_leaves", "ZEMRO_SIM_VANISH_AT_PACKET", "5",
                              "Reading from the HID device failed: device 0416:3f00 has left", 4},
                      PartWay{"packet_unanswered", "ZEMRO_SIM_NO_REPLY_PACKET", "3",
                              "the unit did not answer command 0x0.", 2}),
    [](const auto& c) { return std::string(c.param.name); });

// A reply too short to hold the device id is a fault of its own, not an unanswered command: it
// ends the sequence even where the identity may be missing.
TEST(WriteSequenceOnAFakeBus, ErrorsOtherThanIspErrorAreNeverPassedOver) {
    fake::reset();
    fake::bus().reply = [](const fake::Bytes& packet) {
        fake::Bytes reply = fake::unit_reply(packet);
        if (packet[0] == CMD_GET_DEVICEID) reply.resize(11);
        return std::optional(reply);
    };
    Events events;
    std::vector<std::pair<std::size_t, std::size_t>> progress;
    try {
        write_sequence(&fake::api(), std::nullopt, std::nullopt, image_of(100), false,
                       recording(events, progress, false));
        FAIL() << "no error";
    } catch (const ISPError& e) {
        FAIL() << "an ISPError: " << e.what();
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), HasSubstr("too short"));
    }
    EXPECT_THAT(events, Not(::testing::Contains(HasSubstr("unavailable"))));
    EXPECT_EQ(fake::packets().size(), 3u);  // connect, sync, device id
    EXPECT_EQ(fake::bus().closes, 1);
}

}  // namespace
