// Texts that a person reads in more than one place: the status lines and button labels that the
// update flow posts, which the window's demo states show again with demo numbers, and the labels
// of the buttons. Each is written here once.
#pragma once

#include <string>

namespace zemro::update {

inline constexpr char CHECKING[] = "Checking...";
inline constexpr char UP_TO_DATE[] = "Your firmware is up to date.";
inline constexpr char UPGRADE_MODE_STEPS[] =
    "Put the ZEMRO into upgrade mode using the steps below. This will start on its own.";
inline constexpr char WRITING[] = "Writing firmware. Do not disconnect anything.";
inline constexpr char NEVER_IN_UPGRADE_MODE[] =
    "The unit never appeared in upgrade mode. The USB cable also powers the ZEMRO, so take out "
    "BOTH the USB cable and the power lead before holding reset. Nothing was written.";

// The primary button's two labels. Status texts that send the person to a button name it with
// the button's own label.
inline constexpr char UPDATE_FIRMWARE[] = "Update firmware";
inline constexpr char CHECK_AGAIN[] = "Check again";
// The file button's label.
inline constexpr char INSTALL_A_FILE[] = "Install a firmware file...";

// "Firmware 1.1.17 is available. Your unit is on 1.1.16."
inline std::string firmware_available(const std::string& published, const std::string& on_unit) {
    return "Firmware " + published + " is available. Your unit is on " + on_unit + ".";
}

// "Updated. Your ZEMRO is running firmware 1.1.17."
inline std::string updated_to(const std::string& version) {
    return "Updated. Your ZEMRO is running firmware " + version + ".";
}

}  // namespace zemro::update
