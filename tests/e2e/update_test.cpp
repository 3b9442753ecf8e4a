// The whole road of one update from the window, and the ways it refuses or stops.
#include "update_fixture.h"

namespace zemro::ui::testing {

namespace {

// Compared with the end of the status only, because the text in front of it comes from whatever
// error stopped the write. The leading blank line is part of the match.
const std::string kNotBricked =
    "\n\nThe unit is not bricked. The bootloader is in a separate part of the chip and was not "
    "touched. Put the ZEMRO back into upgrade mode with the six steps above and run this again.";

}  // namespace

// Relies on what SetUp arranged: a simulated unit on 1.1.16 and a manifest offering 1.1.17. The
// checks go from the window's labels to the unit's stored image, and then to the log.
TEST_F(UpdateTest, FullUpdateFromCheckToTheUnitReportingTheNewVersion) {
    check_and_expect_offer();
    EXPECT_EQ(v_device()->text().toStdString(), "1.1.16");
    EXPECT_EQ(v_server()->text().toStdString(), "1.1.17");

    update_through_upgrade_mode();
    // This one wait spans the write, the unit's restart and the confirmation, so it gets 60
    // seconds instead of the default 20.
    ASSERT_TRUE(status_is("Updated. Your ZEMRO is running firmware 1.1.17.", 60000))
        << status_text();
    EXPECT_EQ(dot_colour(), QColor("#2e9451"));
    // The final status can show while the job is still busy, so what the window settles on is read
    // only once it is idle.
    ASSERT_TRUE(pump_until([&] { return !w->is_busy(); }));
    EXPECT_TRUE(aprom_is(image));
    EXPECT_EQ(btn()->text().toStdString(), "Check again");
    EXPECT_EQ(v_device()->text().toStdString(), "1.1.17");
    EXPECT_FALSE(bar()->isVisible());
    EXPECT_TRUE(btn_file()->isEnabled());

    // The log tells the whole road, in order.
    const std::vector<std::string> road = {
        "--- checking ---",
        "unit reports: 1.1.16",
        "reading " + server->url("/latest.json"),
        "published firmware: 1.1.17 (zemro-1.1.17.bin, 20000 bytes)",
        "--- downloading ---",
        "20000 bytes",
        "checksum " + hex4(image),
        "verified against the manifest",
        "--- waiting for upgrade mode ---",
        "found 0416:3F00",
        "--- writing ---",
        "opened 0416:3f00",
        "connecting to the bootloader",
        "device id 0x01B46F11, bootloader 0x32",
        "writing 20000 bytes",
        "told the unit to start the new firmware",
        "--- confirming ---",
        "04D8:00CD is back on the bus",
        "the unit reports 1.1.17"};
    // The search resumes from the last match, so other lines may lie between two entries but none
    // may come early. A match is not stepped over, which is harmless because neighbouring entries
    // differ. Nothing pumps the window in this loop, so the log does not grow under the iterator.
    auto at = w->logged().begin();
    for (const auto& line : road) {
        at = std::find(at, w->logged().end(), line);
        ASSERT_NE(at, w->logged().end()) << "missing or out of order: " << line;
    }
}

TEST_F(UpdateTest, DownloadThatDoesNotMatchTheManifestIsRefusedBeforeAnyWrite) {
    // clang-format off
    const struct {
        const char* name;
        std::map<std::string, json> changes;
        std::string status;
    } cases[] = {
        {"sha256", {{"sha256", std::string(64, 'a')}},
         "The download does not match its published SHA-256. Nothing was written."},
        {"redirect to plain http", {{"url", json()}}, "the server redirected to plain http"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto changes = c.changes;
        // Left null, the key would be erased from the manifest by publish, and the case would test
        // a missing url instead of a redirect.
        if (changes.count("url"))
            changes["url"] = server->url("/t/redirect?to=http://127.0.0.1:1/zemro-1.1.17.bin");
        // The manifest is written afresh each time, so the wrong hash of the first case does not
        // carry over into the second.
        publish(image, changes);
        make_with(model::WindowArgs{});
        check_and_expect_offer();
        btn()->click();
        ASSERT_TRUE(status_is(c.status)) << status_text();
        ASSERT_TRUE(pump_until([&] { return !w->is_busy(); }));
        EXPECT_EQ(dot_colour(), QColor("#c0392b"));
        EXPECT_TRUE(w->is_expanded());
        EXPECT_EQ(btn()->text().toStdString(), "Update firmware");
        EXPECT_TRUE(nothing_written());
        // The refusal comes before the wait for upgrade mode, so the steps panel has not been
        // opened.
        EXPECT_FALSE(steps()->isVisible());
    }
}

// An unreadable manifest shows the same status as an unreachable server; only the log line tells
// the two apart.
TEST_F(UpdateTest, ManifestNestedTooDeepIsAnUnreadableManifest) {
    // 200 KB of brackets in the file name: copying or printing them would overflow the worker's
    // stack and end the program without a word.
    write_text(server->folder() / "latest.json", R"({"firmware":{"version":"1.1.17","file":)" +
                                                     std::string(100000, '[') +
                                                     std::string(100000, ']') + "}}");
    btn()->click();
    ASSERT_TRUE(status_is("Could not reach the update server. Check the internet connection, or "
                          "use \"Install a firmware file...\"."))
        << status_text();
    EXPECT_TRUE(logged("  The manifest is nested more than 64 levels deep."));
    EXPECT_EQ(dot_colour(), QColor("#c0392b"));
    ASSERT_TRUE(pump_until([&] { return !w->is_busy(); }));
}

// A dry run still waits for upgrade mode and stops only after that, which is why the unit is put
// into it here and the steps are still showing at the end.
TEST_F(UpdateTest, DryRunStopsBeforeTheFirstImageByte) {
    make_with(model::WindowArgs{.dry_run = true, .demo = {}});
    check_and_expect_offer();
    update_through_upgrade_mode();
    ASSERT_TRUE(status_is("Dry run finished. Nothing was written.")) << status_text();
    ASSERT_TRUE(pump_until([&] { return !w->is_busy(); }));
    EXPECT_EQ(dot_colour(), QColor("#2e9451"));
    EXPECT_TRUE(logged("DRY RUN - stopping here. Nothing was written."));
    EXPECT_TRUE(nothing_written());
    EXPECT_FALSE(bar()->isVisible());
    EXPECT_TRUE(steps()->isVisible());
    EXPECT_EQ(btn()->text().toStdString(), "Update firmware");
}

// The write job may see the bootloader before the watch light's next poll: the light then says
// so all the same, rather than "Waiting for the unit..." beside "Writing firmware".
TEST_F(UpdateTest, BootloaderFoundByTheWriteJobTurnsTheWatchLightGreen) {
    make_with(model::WindowArgs{.dry_run = true, .demo = {}});
    const fs::path file = dir / "files" / "firmware.bin";
    write_bytes(file, image);
    // Both answers are queued before the click, so they are ready when the window asks for a file
    // and then for a confirmation.
    dialogs->open_answers.push_back(file.string());
    dialogs->ok_answers.push_back(true);
    btn_file()->click();
    // Only the pump runs here, never the light's own timer.
    auto pump_until_logged = [&](const std::string& line) {
        // 4000 rounds of 5 ms give at least 20 seconds, the same limit as status_is.
        for (int i = 0; i < 4000 && !logged(line); ++i) {
            w->_pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return logged(line);
    };
    ASSERT_TRUE(pump_until_logged("--- waiting for upgrade mode ---"));
    // Shows that the light has not found the unit yet, so the change checked below can only follow
    // from the job's own find.
    EXPECT_EQ(wtext()->text().toStdString(), "Waiting for the unit...");
    enter_upgrade_mode();
    ASSERT_TRUE(pump_until_logged("found 0416:3F00"));
    EXPECT_EQ(wtext()->text().toStdString(), "Unit found in upgrade mode.");
    EXPECT_EQ(wdot()->fill(), QColor("#2e9451"));
    EXPECT_TRUE(wtext()->styleSheet().contains("#1b1d21"));
    EXPECT_FALSE(w->is_watching());
}

TEST_F(UpdateTest, UnitThatNeverEntersUpgradeModeEndsTheWait) {
    // Set before make_with, because the window that SetUp made was built with the longer wait.
    setup.times.upgrade_wait = Seconds(0.3);
    make_with(model::WindowArgs{});
    check_and_expect_offer();
    btn()->click();
    ASSERT_TRUE(status_is("The unit never appeared in upgrade mode. The USB cable also powers the "
                          "ZEMRO, so take out BOTH the USB cable and the power lead before holding "
                          "reset. Nothing was written."))
        << status_text();
    ASSERT_TRUE(pump_until([&] { return !w->is_busy(); }));
    EXPECT_FALSE(w->is_watching());
    EXPECT_TRUE(steps()->isVisible());
    EXPECT_TRUE(nothing_written());
}

TEST_F(UpdateTest, WriteThatFailsPartWaySaysTheUnitIsNotBricked) {
    ::setenv("ZEMRO_SIM_VANISH_AT_PACKET", "50", 1);
    check_and_expect_offer();
    update_through_upgrade_mode();
    // Waits for the red dot on an idle window instead of a status text, since the front part of
    // that text depends on the error.
    ASSERT_TRUE(pump_until(
        [&] { return !w->is_busy() && btn()->isEnabled() && dot_colour() == QColor("#c0392b"); },
        30000))
        << status_text();
    const std::string status = status_text();
    EXPECT_EQ(status.substr(status.size() - kNotBricked.size()), kNotBricked) << status;
    EXPECT_EQ(btn()->text().toStdString(), "Update firmware");
    EXPECT_TRUE(bar()->isVisible());
    // The bootloader left at packet 50: packets 1 to 49 (48 image bytes, then 56 each) went
    // through, and the bar shows that, not the last value that the throttle let pass.
    EXPECT_EQ(bar()->value(), 1000 * (48 + 56 * 48) / 20000);
    EXPECT_TRUE(steps()->isVisible());
    // The report in the log covers the underlying error and the one that wraps it.
    EXPECT_TRUE(std::any_of(w->logged().begin(), w->logged().end(), [](const std::string& l) {
        return l == "The error above led to this one:";
    }));
}

TEST_F(UpdateTest, UnitThatComesBackWithAnotherVersionOrSilentIsAmber) {
    // clang-format off
    const struct {
        const char* name;
        // Name of the simulator variable to switch on, or null when the published image alone
        // causes the outcome.
        const char* fault;
        Bytes published;
        std::string log_line;
        std::string status;
        double confirm_wait;  // a unit that never comes back is waited for in full
    } cases[] = {
        {"another version", nullptr, firmware_image(""),
         "the unit reports 1.1.16, expected 1.1.17",
         "The write finished and the unit is running 1.1.16. Expected 1.1.17 - check the details.",
         1},
        {"silent", "ZEMRO_SIM_APP_SILENT", firmware_image("1.1.17"),
         "the unit is on the bus but did not answer 0xB4",
         "The firmware was written. The ZEMRO has not reported back yet - unplug it, plug it in "
         "again, and press Check again.", 1},
        {"never back", "ZEMRO_SIM_NEVER_BACK", firmware_image("1.1.17"),
         "the unit did not come back within ",
         "The firmware was written. The ZEMRO has not reported back yet - unplug it, plug it in "
         "again, and press Check again.", 0.3},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a unit on 1.1.16 again. The silent case leaves an image marked 1.1.17
        // behind, and with that the offer would not appear.
        fs::remove_all(state);
        ::unsetenv("ZEMRO_SIM_APP_SILENT");
        ::unsetenv("ZEMRO_SIM_NEVER_BACK");
        publish(c.published, {});
        // One second leaves room for the simulated restart of 200 ms; the unit that stays away
        // gets only 0.3, as that wait runs to its end.
        setup.times.confirm_wait = Seconds(c.confirm_wait);
        make_with(model::WindowArgs{});
        check_and_expect_offer();
        // Switched on only after the offer, because the check itself needs the unit to answer with
        // its version.
        if (c.fault) ::setenv(c.fault, "1", 1);
        update_through_upgrade_mode();
        ASSERT_TRUE(status_is(c.status, 60000)) << status_text();
        // Amber stands between green and red: the image was written, but the new version was not
        // confirmed.
        EXPECT_EQ(dot_colour(), QColor("#d79a2b"));
        // The wait in the "did not come back" line is the time actually waited, which a busy
        // machine may stretch past the wait set above: that line is matched up to the number.
        EXPECT_TRUE(logged(c.log_line) || (c.log_line.ends_with(" within ") &&
                                           std::any_of(w->logged().begin(), w->logged().end(),
                                                       [&](const std::string& l) {
                                                           return l.starts_with(c.log_line) &&
                                                                  (l.ends_with(" second") ||
                                                                   l.ends_with(" seconds"));
                                                       })))
            << c.log_line;
        ASSERT_TRUE(pump_until([&] { return !w->is_busy(); }));
        EXPECT_EQ(btn()->text().toStdString(), "Check again");
        // In all three cases the write itself is complete, so the unit holds the published bytes
        // whatever it reports.
        EXPECT_TRUE(aprom_is(c.published));
    }
}

}  // namespace zemro::ui::testing
