// The six steps that put the unit into upgrade mode (its bootloader), which the write flow waits
// for: the window shows them in its steps panel and the self-check guards their wording.
#pragma once

#include <string>
#include <vector>

namespace zemro::update {

// The USB cable also powers the unit, so it only goes off with both leads out; the reset button
// on the back is held before power comes back; the flashing red LED is the only sign of success;
// USB goes back in last.
extern const std::vector<std::string> UPGRADE_STEPS;

}  // namespace zemro::update
