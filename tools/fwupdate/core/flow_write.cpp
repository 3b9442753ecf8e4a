#include "flow_write.h"

#include "bootloader_lock.h"
#include "error_report.h"
#include "flow_texts.h"
#include "flow_waits.h"
#include "progress_throttle.h"
#include "version.h"

#include <cmath>
#include <functional>

namespace zemro::update {

namespace {

// "45 seconds", "1 second": whole seconds, cut down, so the claim never exceeds the wait.
std::string seconds_text(Seconds s) {
    const long whole = static_cast<long>(std::floor(s.count()));
    return std::to_string(whole) + (whole == 1 ? " second" : " seconds");
}

}  // namespace

void write_and_confirm(std::span<const std::uint8_t> image, const std::string& target, bool dry_run,
                       Bootloader& bootloader, RunningUnit& unit, Clock& clock,
                       const JobTimes& times, const Post& post) {
    if (image.empty()) raise("no firmware image");

    post(msg::Status{UPGRADE_MODE_STEPS, State::busy});
    post(msg::Steps{true});
    post(msg::Watch{true});
    post(msg::Log{""});
    post(msg::Log{"--- waiting for upgrade mode ---"});
    wait_for_upgrade_mode(bootloader, clock, times, post);

    post(msg::Log{"found 0416:3F00"});
    post(msg::Status{WRITING, State::busy});
    post(msg::Log{""});
    post(msg::Log{"--- writing ---"});
    post(msg::Progress{0});

    ProgressThrottle progress(post, clock, times.progress_every);
    bool written = false;
    try {
        written = bootloader.flash(image, log_to(post), std::ref(progress), dry_run);
    } catch (const isp::BootloaderBusy& e) {
        // Another program talks to the bootloader: this one never opened it, and the person only
        // has to wait for that program, not to put the unit into upgrade mode again.
        progress.flush();
        raise_nested(e.what());
    } catch (const std::exception& e) {
        progress.flush();
        // Until the first packet of image data, nothing was written; after it, APROM is partly
        // written and LDROM untouched, so the unit can always be written again.
        raise_nested(std::string(e.what()) +
                     "\n\nThe unit is not bricked. The bootloader is in a separate part of the "
                     "chip and was not touched. Put the ZEMRO back into upgrade mode with the six "
                     "steps above and run this again.");
    }
    if (!written) {
        post(msg::Status{"Dry run finished. Nothing was written.", State::ok});
        post(msg::Bar{false});
        return;
    }

    post(msg::Progress{PROGRESS_FULL});
    post(msg::Status{"Waiting for the ZEMRO to restart...", State::busy});
    post(msg::Log{""});
    post(msg::Log{"--- confirming ---"});
    post(msg::Log{"the unit reboots and re-enumerates; waiting for it"});

    const Confirmation back = wait_for_version(unit, clock, times, post);
    const std::string& got = back.version;
    if (!back.seen)
        post(msg::Log{"the unit did not come back within " + seconds_text(back.waited)});
    else if (got.empty())
        post(msg::Log{"the unit is on the bus but did not answer 0xB4"});
    post(msg::Device{got});
    post(msg::Bar{false});

    if (!got.empty() && !target.empty() && same(got, target)) {
        post(msg::Log{"the unit reports " + got});
        post(msg::Status{updated_to(got), State::ok});
    } else if (!got.empty()) {
        // Amber, not red: the write itself succeeded.
        const std::string expected = target.empty() ? "?" : target;
        post(msg::Log{"the unit reports " + got + ", expected " + expected});
        post(msg::Status{"The write finished and the unit is running " + got + ". Expected " +
                             expected + " - check the details.",
                         State::busy});
    } else {
        post(msg::Status{std::string("The firmware was written. The ZEMRO has not reported back "
                                     "yet - unplug it, plug it in again, and press ") +
                             CHECK_AGAIN + ".",
                         State::busy});
    }
    post(check_again_button());
}

}  // namespace zemro::update
