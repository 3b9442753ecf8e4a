// Whole updates through the model and its session on the bench: the check, the offer, the
// download, upgrade mode, the write and the confirmation, as the window shows them.
#include "model_fixture.h"

#include <algorithm>

namespace zemro::model::testing {
namespace {

using Lines = std::vector<std::string>;

bool has(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class SessionTest : public ModelTest {
protected:
    // Applies the queued messages one at a time; `each` sees the window before every one.
    void pump_one_by_one(const std::function<void(const update::Message&)>& each) {
        while (auto message = q->take()) {
            each(*message);
            m->apply(*message);
        }
    }

    void check_and_expect_offer() {
        m->on_primary();
        m->_pump();
        ASSERT_EQ(shown().status, "Firmware 1.1.17 is available. Your unit is on 1.1.16.");
        ASSERT_EQ(shown().primary_label, "Update firmware");
        ASSERT_FALSE(shown().job_running);
    }
};

TEST_F(SessionTest, AFullUpdateEndsWithTheUnitReportingTheNewVersion) {
    make({}, true);  // the window's own check
    m->_pump();
    EXPECT_EQ(shown().device, "1.1.16");
    EXPECT_EQ(shown().server, "1.1.17");
    EXPECT_EQ(shown().state, State::busy);
    EXPECT_EQ(shown().primary_action, PrimaryAction::update);

    bench.upgrade_at = 12;  // the person takes twelve seconds
    m->on_primary();
    m->_pump();
    EXPECT_EQ(shown().status, "Updated. Your ZEMRO is running firmware 1.1.17.");
    EXPECT_EQ(shown().state, State::ok);
    EXPECT_EQ(shown().device, "1.1.17");
    EXPECT_EQ(m->device_version(), "1.1.17");
    EXPECT_EQ(shown().primary_label, "Check again");
    EXPECT_EQ(bench.aprom, image);
    // The steps stay; the bar is gone after the confirmation; the light saw the unit.
    EXPECT_EQ(shown().placed, std::vector<Piece>{Piece::steps});
    EXPECT_TRUE(shown().watch_found);
    EXPECT_FALSE(shown().watching || shown().job_running || shown().expanded);
    for (const char* line : {"--- downloading ---", "verified against the manifest",
                             "--- waiting for upgrade mode ---", "found 0416:3F00",
                             "writing 500 bytes", "--- confirming ---", "the unit reports 1.1.17"})
        EXPECT_TRUE(has(shown().lines, line)) << line;
    EXPECT_GE(clock->elapsed(), 12.0);
}

// From the press of "Update firmware" to the end of the confirmation both buttons stay disabled:
// the download and the write are one job.
TEST_F(SessionTest, BothButtonsStayDisabledFromUpdateFirmwareUntilTheConfirmationEnds) {
    check_and_expect_offer();
    bench.upgrade_at = 1;
    m->on_primary();
    bool done_seen = false;
    pump_one_by_one([&](const update::Message& message) {
        ASSERT_TRUE(shown().job_running) << "enabled before " << update::kind_name(message);
        done_seen = std::holds_alternative<msg::Done>(message);
    });
    EXPECT_TRUE(done_seen);
    EXPECT_FALSE(shown().job_running);
    EXPECT_EQ(shown().status, "Updated. Your ZEMRO is running firmware 1.1.17.");
}

// After a dry run or a failed write the button still reads "Update firmware", and pressing it
// downloads again with the manifest already held: the server sees only the image request.
TEST_F(SessionTest, UpdateFirmwareAgainDownloadsAgainWithoutANewCheck) {
    for (const bool dry_run : {true, false}) {
        SCOPED_TRACE(dry_run ? "after a dry run" : "after a failed write");
        make({.dry_run = dry_run, .demo = {}});
        bench.booted = false;
        bench.version = "1.1.16";
        bench.flash_error.reset();
        if (!dry_run) bench.flash_error = "the unit did not answer packet 2.";
        check_and_expect_offer();
        bench.upgrade_mode();
        m->on_primary();
        m->_pump();
        EXPECT_EQ(shown().primary_label, "Update firmware");
        EXPECT_EQ(shown().state, dry_run ? State::ok : State::bad);

        fetch->asked.clear();
        bench.upgrade_mode();
        m->on_primary();
        m->_pump();
        EXPECT_EQ(fetch->asked, Lines{IMAGE_URL});
    }
}

TEST_F(SessionTest, ADryRunStopsBeforeTheWriteAndSaysSoInGreen) {
    make({.dry_run = true, .demo = {}});
    check_and_expect_offer();
    bench.upgrade_mode();
    m->on_primary();
    m->_pump();
    EXPECT_EQ(shown().status, "Dry run finished. Nothing was written.");
    EXPECT_EQ(shown().state, State::ok);
    EXPECT_TRUE(has(shown().lines, "DRY RUN - stopping here. Nothing was written."));
    EXPECT_EQ(shown().placed, std::vector<Piece>{Piece::steps});  // the bar is hidden again
    EXPECT_TRUE(bench.aprom.empty());
}

TEST_F(SessionTest, AWriteThatFailsPartWaySaysTheUnitIsNotBrickedAndKeepsBarAndSteps) {
    check_and_expect_offer();
    bench.flash_error = "the unit did not answer packet 2.";
    bench.upgrade_mode();
    m->on_primary();
    m->_pump();
    EXPECT_EQ(shown().status,
              "the unit did not answer packet 2.\n\nThe unit is not bricked. The bootloader is in "
              "a separate part of the chip and was not touched. Put the ZEMRO back into upgrade "
              "mode with the six steps above and run this again.");
    EXPECT_EQ(shown().state, State::bad);
    EXPECT_TRUE(shown().expanded);  // a failure opens Details
    EXPECT_EQ(shown().placed, (std::vector<Piece>{Piece::steps, Piece::bar}));
    EXPECT_EQ(shown().bar_value, 500);  // as far as it got
    EXPECT_EQ(shown().primary_label, "Update firmware");
}

TEST_F(SessionTest, AUnitThatNeverEntersUpgradeModeEndsTheWaitAfterFiveMinutes) {
    check_and_expect_offer();
    m->on_primary();
    m->_pump();
    EXPECT_EQ(shown().status,
              "The unit never appeared in upgrade mode. The USB cable also powers the ZEMRO, so "
              "take out BOTH the USB cable and the power lead before holding reset. Nothing was "
              "written.");
    EXPECT_FALSE(shown().watching);
    EXPECT_GT(clock->elapsed(), 300.0);
    EXPECT_EQ(bench.flashes, 0);
}

TEST_F(SessionTest, AUnitThatComesBackSilentIsAmberAndNotConnected) {
    check_and_expect_offer();
    bench.silent_after_write = true;
    bench.upgrade_mode();
    m->on_primary();
    m->_pump();
    EXPECT_EQ(shown().status,
              "The firmware was written. The ZEMRO has not reported back yet - unplug it, plug it "
              "in again, and press Check again.");
    EXPECT_EQ(shown().state, State::busy);
    EXPECT_EQ(shown().device, "not connected");
    EXPECT_TRUE(has(shown().lines, "the unit is on the bus but did not answer 0xB4"));
}

TEST_F(SessionTest, ADownloadThatDoesNotMatchTheManifestIsRefusedBeforeAnyWrite) {
    check_and_expect_offer();
    std::vector<std::uint8_t> damaged = image;
    damaged[7] ^= 0x01;  // same size, another digest
    fetch->bodies[1].second = std::string(damaged.begin(), damaged.end());
    bench.upgrade_mode();
    m->on_primary();
    m->_pump();
    EXPECT_EQ(shown().status,
              "The download does not match its published SHA-256. Nothing was written.");
    EXPECT_EQ(bench.flashes, 0);
    EXPECT_TRUE(shown().placed.empty());
}

}  // namespace
}  // namespace zemro::model::testing
