// How long the write waits and how often it looks. The window is given its `times` when it is
// made, JOB_TIMES unless a test gives shorter waits; the flow's tests run them on a clock of
// their own.
#pragma once

#include "clock.h"

namespace zemro::update {

struct JobTimes {
    Seconds upgrade_wait{300};     // longest wait for the bootloader to appear
    Seconds upgrade_poll{0.4};     // pause between two tests for the bootloader
    Seconds progress_every{0.08};  // at most one progress message per this long
    Seconds confirm_wait{45};      // time for the unit to come back and report a version
    Seconds confirm_pause{0.5};    // pause at the start of every pass of the confirmation
    Seconds back_pause{1.5};       // extra pause once the unit is back, before asking it
};

inline constexpr JobTimes JOB_TIMES{};

inline constexpr int PROGRESS_FULL = 1000;  // full scale of the progress value

}  // namespace zemro::update
