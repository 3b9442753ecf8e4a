#include "flow_waits.h"

#include "error_report.h"
#include "flow_texts.h"

namespace zemro::update {

void wait_for_upgrade_mode(Bootloader& bootloader, Clock& clock, const JobTimes& times,
                           const Post& post) {
    const auto deadline = clock.after(times.upgrade_wait);
    while (!bootloader.in_upgrade_mode()) {
        if (clock.now() > deadline) {
            post(msg::Watch{false});
            raise(NEVER_IN_UPGRADE_MODE);
        }
        clock.sleep(times.upgrade_poll);
    }
    post(msg::Watch{false});
    post(msg::Found{});  // the light says so too, whether or not its own poll saw the unit
}

Confirmation wait_for_version(RunningUnit& unit, Clock& clock, const JobTimes& times,
                              const Post& post) {
    Confirmation result;
    const auto start = clock.now();
    const auto end = clock.after(times.confirm_wait);
    // The end is compared only before a pass: a pass that has begun is finished.
    while (clock.now() < end && result.version.empty()) {
        clock.sleep(times.confirm_pause);
        if (!result.seen) {
            if (!unit.present()) continue;
            result.seen = true;
            post(msg::Log{"04D8:00CD is back on the bus"});
            clock.sleep(times.back_pause);
        }
        // No log: a query that fails here only means the unit is not ready yet.
        result.version = unit.version({});
    }
    result.waited = clock.now() - start;
    return result;
}

}  // namespace zemro::update
