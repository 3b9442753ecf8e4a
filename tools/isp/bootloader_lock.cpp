#include "bootloader_lock.h"

#include "error_report.h"
#include "platform_text.h"

namespace zemro::isp {

std::string bootloader_lock_name() {
    const std::optional<std::string> given = environment_value(LOCK_NAME_VARIABLE);
    if (!given || given->empty()) return DEFAULT_LOCK_NAME;
    // The name becomes part of a file path or an object name: nothing that could leave the lock
    // folder or the namespace.
    const bool plain =
        given->find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                 "0123456789.-_") == std::string::npos;
    if (!plain || *given == "." || *given == "..")
        raise<ISPError>(std::string(LOCK_NAME_VARIABLE) + " is set to \"" + *given +
                        "\", which is not a lock name: use letters, digits, '.', '-' and '_' "
                        "only. Nothing was written.");
    return *given;
}

std::string lock_busy_text(const std::string& holder) {
    return "Another program is using a unit in upgrade mode: " +
           (holder.empty() ? std::string("its name could not be read") : holder) +
           ". Only one program at a time may talk to bootloaders on this computer. Wait until it "
           "has finished, then try again. Nothing was written.";
}

}  // namespace zemro::isp
