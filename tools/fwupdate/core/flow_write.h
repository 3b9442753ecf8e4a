// The write: waits for the unit in upgrade mode, writes the image with the flash sequence and
// confirms the result by asking the restarted unit for its version. It says "Updated" only when
// the unit itself reports the version that was meant to be installed.
#pragma once

#include "clock.h"
#include "flow_message.h"
#include "job_times.h"
#include "unit.h"

#include <cstdint>
#include <span>
#include <string>

namespace zemro::update {

// Posts every step, and the progress of the write at most once per `times.progress_every`.
// Fails with "no firmware image" for an empty image before posting anything, with
// NEVER_IN_UPGRADE_MODE when the bootloader does not appear in time, and with the flash
// sequence's error and the paragraph that the unit is not bricked when the write fails. After a
// dry run it shows that nothing was written; after a write it ends with one of three outcomes
// (the unit reports `target`, another version, or nothing) and "Check again". An empty `target`
// is expected as "?" and never confirmed.
void write_and_confirm(std::span<const std::uint8_t> image, const std::string& target, bool dry_run,
                       Bootloader& bootloader, RunningUnit& unit, Clock& clock,
                       const JobTimes& times, const Post& post);

}  // namespace zemro::update
