/*
 * Holds the upgrade instructions as display text, one step per entry, in the order they are
 * carried out.
 */
#include "upgrade_steps.h"

namespace zemro::update {

const std::vector<std::string> UPGRADE_STEPS = {
    "Unplug the USB cable.",
    "Disconnect power.",
    "Press and hold the reset button on the back.",
    "Still holding it, reconnect power. The front LED flashes red.",
    "Let go of the button.",
    "Plug the USB cable back in.",
};

}  // namespace zemro::update
