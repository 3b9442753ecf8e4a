// The write job: waits for the unit to enter upgrade mode, writes the image through the flash
// sequence and confirms the result by asking the restarted unit for its version. "Updated" is
// said only when the unit itself reports the version that was meant to be installed.
#include "updater.h"

#include "error_report.h"
#include "flash.h"
#include "probes.h"
#include "version.h"

#include <algorithm>
#include <thread>

namespace zemro::ui {

namespace {

using Clock = std::chrono::steady_clock;
using Status = std::pair<std::string, std::string>;

void pause(Seconds s) { std::this_thread::sleep_for(s); }

}  // namespace

isp::ProgressFn Updater::_progress(std::shared_ptr<int> reached) {
    // Starts at the clock's zero, so the first call always posts; the last packet always posts.
    auto last = std::make_shared<Clock::time_point>();
    return [this, last, reached](std::size_t done, std::size_t total) {
        const double value =
            static_cast<double>(PROGRESS_FULL) * static_cast<double>(done) /
            static_cast<double>(std::max<std::size_t>(1, total));
        if (reached) *reached = static_cast<int>(value);
        const auto now = Clock::now();
        if (now - *last <= times.progress_every && done < total) return;
        *last = now;
        post("progress", static_cast<int>(value));
    };
}

void Updater::job_write() {
    if (!image || image->empty()) raise("no firmware image");

    post("status", Status{"Put the ZEMRO into upgrade mode using the steps below. This will start "
                          "on its own.",
                          "busy"});
    post("steps", true);
    post("watch", true);
    post("log", std::string());
    post("log", std::string("--- waiting for upgrade mode ---"));

    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(times.upgrade_wait);
    while (!update::in_upgrade_mode()) {
        if (Clock::now() > deadline) {
            post("watch", false);
            raise("The unit never appeared in upgrade mode. The USB cable also powers the ZEMRO, "
                  "so take out BOTH the USB cable and the power lead before holding reset. "
                  "Nothing was written.");
        }
        pause(times.upgrade_poll);
    }
    post("watch", false);
    post("found");  // the light says so too, whether or not its own poll saw the unit
    post("log", std::string("found 0416:3F00"));
    post("status", Status{"Writing firmware. Do not disconnect anything.", "busy"});
    post("log", std::string());
    post("log", std::string("--- writing ---"));
    post("progress", 0);

    bool written = false;
    auto reached = std::make_shared<int>(0);
    try {
        written = update::flash(*image, [this](const std::string& line) { post("log", line); },
                                _progress(reached), args.dry_run);
    } catch (const std::exception& e) {
        // The throttle may have held back the last packets: the bar shows where the write stopped.
        post("progress", *reached);
        raise_nested(std::string(e.what()) +
                     "\n\nThe unit is not bricked. The bootloader is in a separate part of the "
                     "chip and was not touched. Put the ZEMRO back into upgrade mode with the six "
                     "steps above and run this again.");
    }
    if (!written) {
        post("status", Status{"Dry run finished. Nothing was written.", "ok"});
        post("bar", false);
        return;
    }

    post("progress", PROGRESS_FULL);
    post("status", Status{"Waiting for the ZEMRO to restart...", "busy"});
    post("log", std::string());
    post("log", std::string("--- confirming ---"));
    post("log", std::string("the unit reboots and re-enumerates; waiting for it"));

    std::string got;
    bool seen = false;
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(times.confirm_wait);
    // The end is compared only before a pass: a pass that has begun is finished.
    while (Clock::now() < end && got.empty()) {
        pause(times.confirm_pause);
        if (!seen) {
            if (!update::present()) continue;
            seen = true;
            post("log", std::string("04D8:00CD is back on the bus"));
            pause(times.back_pause);
        }
        got = update::running_version();
    }
    if (!seen)
        post("log", std::string("the unit did not come back within 45 seconds"));
    else if (got.empty())
        post("log", std::string("the unit is on the bus but did not answer 0xB4"));
    post("device", got);
    post("bar", false);

    if (!got.empty() && !target.empty() && update::same(got, target)) {
        post("log", "the unit reports " + got);
        post("status", Status{"Updated. Your ZEMRO is running firmware " + got + ".", "ok"});
    } else if (!got.empty()) {
        const std::string expected = target.empty() ? "?" : target;
        post("log", "the unit reports " + got + ", expected " + expected);
        post("status", Status{"The write finished and the unit is running " + got + ". Expected " +
                                  expected + " - check the details.",
                              "busy"});
    } else {
        post("status", Status{"The firmware was written. The ZEMRO has not reported back yet - "
                              "unplug it, plug it in again, and press Check again.",
                              "busy"});
    }
    post("button", std::string("Check again"));
}

}  // namespace zemro::ui
