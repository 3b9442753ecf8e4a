// The six steps that put the unit into upgrade mode (its bootloader), as the window shows them.
#pragma once

#include <string>
#include <vector>

namespace zemro::app {

// The USB cable also powers the unit, so it only goes off with both leads out; the reset button
// on the back is held before power comes back; the flashing red LED is the only sign of success;
// USB goes back in last.
extern const std::vector<std::string> UPGRADE_STEPS;

}  // namespace zemro::app
