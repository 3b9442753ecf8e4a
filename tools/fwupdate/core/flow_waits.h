// The two waits of a write, on the clock seam: for the bootloader to appear before it, and for
// the unit to come back with a version after it. Both pause between tests and post nothing while
// they wait.
#pragma once

#include "clock.h"
#include "flow_message.h"
#include "job_times.h"
#include "unit.h"

#include <string>

namespace zemro::update {

// Tests for the bootloader at once and again after every `times.upgrade_poll`. Posts "watch"
// false when it is there, or when a test after `times.upgrade_wait` still finds nothing; then
// fails with NEVER_IN_UPGRADE_MODE.
void wait_for_upgrade_mode(Bootloader& bootloader, Clock& clock, const JobTimes& times,
                           const Post& post);

struct Confirmation {
    std::string version;  // what the unit reported, "" for nothing
    bool seen = false;    // the unit came back on the bus
    Seconds waited{};     // from the start of the wait to its end
};

// Passes of: a pause of `times.confirm_pause`; until the unit is first seen, a test for it (and,
// once it is there, the log line "04D8:00CD is back on the bus" and a pause of
// `times.back_pause`); then a version query without a log. Passes begin while
// `times.confirm_wait` has not passed and no version came; a pass that has begun is finished.
Confirmation wait_for_version(RunningUnit& unit, Clock& clock, const JobTimes& times,
                              const Post& post);

}  // namespace zemro::update
