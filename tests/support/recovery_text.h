// The recovery text that opening the bootloader fails with when nothing answers at 0416:3f00,
// written out here as a person reads it, apart from the code that builds it.
#pragma once

#include <string>
#include <string_view>

namespace zemro::test {

// The recovery text whose last line names the bench flasher by `command`: "zemro-isp" on Linux,
// the full path of zemro-isp.exe beside the running program on Windows.
inline std::string recovery_text_0416_3f00(std::string_view command) {
    return std::string("could not open the ISP device - nothing is answering at 0416:3f00.\n"
                       "\n"
                       "THE SEQUENCE THAT WORKS WHEN THE USUAL ONE DOES NOT.\n"
                       "The USB cable also powers the ZEMRO, so pulling the power lead on\n"
                       "its own may not switch the unit off - and the reset button is then\n"
                       "being held across something that never rebooted. Take both out, and\n"
                       "connect USB last:\n"
                       "\n"
                       "     1. Unplug the USB cable.\n"
                       "     2. Disconnect power.\n"
                       "     3. Press and hold the reset button on the back.\n"
                       "     4. Still holding it, reconnect power. The front LED should\n"
                       "        flash red.\n"
                       "     5. Let go of the button.\n"
                       "     6. Plug the USB cable back in.\n"
                       "\n"
                       "Then run this again. If the unit is listed above under some other\n"
                       "id, pass it:\n"
                       "     ") +
           std::string(command) + " --vid 0xNNNN --pid 0xNNNN";
}

}  // namespace zemro::test
