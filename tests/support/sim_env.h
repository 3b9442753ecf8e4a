// The environment of a program run on the simulated unit, as a change for run_program: every
// setting of the unit removed, so that nothing from the calling shell changes its behaviour, and
// the unit's state kept in `state`.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace zemro::test {

// What a program says when the simulated unit leaves the bus while it waits for a reply.
inline constexpr const char* SIM_UNIT_LEFT =
    "Reading from the HID device failed: device 0416:3f00 has left the simulated bus.";

// Every setting of the simulated unit, and the recording, that a calling shell could have set.
inline constexpr const char* SIM_UNIT_SETTINGS[] = {
    "ZEMRO_SIM_UNITS",
    "ZEMRO_SIM_TIMELINE",
    "ZEMRO_SIM_ARRIVE_EVERY",
    "ZEMRO_SIM_STAY",
    "ZEMRO_SIM_APP_VERSION",
    "ZEMRO_SIM_DEVICE_ID",
    "ZEMRO_SIM_BOOT_VERSION",
    "ZEMRO_SIM_TURNAROUND_MS",
    "ZEMRO_SIM_RESTART_MS",
    "ZEMRO_SIM_EXTRA_DEVICES",
    "ZEMRO_SIM_NO_REPLY",
    "ZEMRO_SIM_NO_REPLY_PACKET",
    "ZEMRO_SIM_LATE_REPLY",
    "ZEMRO_SIM_BAD_ECHO",
    "ZEMRO_SIM_OPEN_FAILS",
    "ZEMRO_SIM_VANISH_AT_PACKET",
    "ZEMRO_SIM_NEVER_BACK",
    "ZEMRO_SIM_APP_SILENT",
    "ZEMRO_SIM_APP_STREAM_MS",
    "ZEMRO_SIM_APROM_SIZE",
    "ZEMRO_SIM_APP_VANISH_AFTER_QUERY",
    "ZEMRO_SIM_BLOCK_MS",
    "ZEMRO_SIM_EMPTY_READS",
    "ZEMRO_SIM_HID_ERROR",
    "ZEMRO_SIM_REPLAY",
    "ZEMRO_SIM_REPLAY_SCALE",
    "ZEMRO_HID_RECORD",
};

inline std::map<std::string, std::optional<std::string>> sim_unit_env(
    const std::filesystem::path& state) {
    std::map<std::string, std::optional<std::string>> env;
    for (const char* name : SIM_UNIT_SETTINGS) env[name] = std::nullopt;
    env["ZEMRO_SIM_STATE"] = state.string();
    return env;
}

}  // namespace zemro::test
