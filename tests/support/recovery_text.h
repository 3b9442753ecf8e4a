// The recovery text that opening the bootloader fails with when nothing answers at 0416:3f00,
// written out here as a person reads it, apart from the code that builds it.
#pragma once

namespace zemro::test {

// The command that starts the bench flasher, as its messages name it.
#ifdef _WIN32
#define ZEMRO_TEST_BENCH_FLASHER "zemro-isp.exe"
#else
#define ZEMRO_TEST_BENCH_FLASHER "zemro-isp"
#endif

inline constexpr const char* RECOVERY_TEXT_0416_3F00 =
    "could not open the ISP device - nothing is answering at 0416:3f00.\n"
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
    "     " ZEMRO_TEST_BENCH_FLASHER " --vid 0xNNNN --pid 0xNNNN";

}  // namespace zemro::test
