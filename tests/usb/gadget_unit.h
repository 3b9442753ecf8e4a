// The simulated unit on the guest's real USB bus: `zemro-sim STATE gadget` started for one test,
// with the test's settings of the unit, and stopped at its end. The bus is looked at through the
// HID library under test (ZEMRO_HIDAPI), as the programs see it.
#pragma once

#include "run_program.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zemro::usb_test {

using Env = std::map<std::string, std::optional<std::string>>;

inline constexpr std::uint16_t BOOT_VID = 0x0416, BOOT_PID = 0x3F00;
inline constexpr std::uint16_t APP_VID = 0x04D8, APP_PID = 0x00CD;

// The environment of a program on the unit kept in `state`: every setting of the unit cleared,
// then `settings`.
Env unit_env(const std::filesystem::path& state, const Env& settings = {});

class GadgetUnit {
public:
    // Starts serving the unit(s) that `env` describes; `args` go after "gadget".
    explicit GadgetUnit(const Env& env, std::vector<std::string> args = {});
    ~GadgetUnit();
    GadgetUnit(const GadgetUnit&) = delete;
    GadgetUnit& operator=(const GadgetUnit&) = delete;

    // Stops it and waits until the HID library lists no unit; true when it took every unit off
    // the bus and ended cleanly.
    bool stop();
    // What it printed so far.
    std::string output() const;

private:
    Started started_;
    std::optional<Finished> finished_;
};

// Waits until the HID library lists exactly `count` devices with these ids; false when that has
// not happened within `limit`.
bool wait_listed(std::uint16_t vid, std::uint16_t pid, std::size_t count = 1,
                 std::chrono::milliseconds limit = std::chrono::seconds(30));

// The paths under which the HID library lists devices with these ids now.
std::vector<std::string> listed_paths(std::uint16_t vid, std::uint16_t pid);

}  // namespace zemro::usb_test
