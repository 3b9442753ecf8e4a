// `zemro-sim STATE_DIR gadget`: the simulated unit served as a real USB device. Each unit of the
// state directory (ZEMRO_SIM_UNITS of them) becomes one USB gadget on a USB device controller of
// its own, plays the same bootloader and running firmware as the drop-in library, follows the
// same timeline and faults, and keeps the same records. Any host on the other end of the cable,
// a PC or this very kernel through dummy_hcd, updates it through its own USB stack.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zemro::simunit {

struct GadgetOptions {
    std::filesystem::path state_dir;
    std::vector<std::string> udcs;  // one per unit, in order; empty: the free ones, in name order
    unsigned packet_bytes = 128;    // 64 or more; see UsbGadget
};

// Serves until SIGINT or SIGTERM, then takes every unit off the bus and removes its gadget.
// Returns the exit status; a gadget that cannot be made is reported on standard error (1).
int serve_gadget(const GadgetOptions& options);

}  // namespace zemro::simunit
