/*
 * Builds the message shown when the lock is already taken, with a substitute phrase when the
 * holder's name is empty.
 */
#include "bootloader_lock.h"

namespace zemro::isp {

std::string lock_busy_text(const std::string& holder) {
    return "Another program is using a unit in upgrade mode: " +
           (holder.empty() ? std::string("its name could not be read") : holder) +
           ". Only one program at a time may talk to bootloaders on this computer. Wait until it "
           "has finished, then try again. Nothing was written.";
}

}  // namespace zemro::isp
