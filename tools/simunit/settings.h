// How the simulated unit is configured: ZEMRO_SIM_* environment variables, read afresh on every
// call that needs them, so a test can change them between calls.
//
// A bench of several units (ZEMRO_SIM_UNITS) has one set of settings per unit: for unit n,
// ZEMRO_SIM_UNIT<n>_<NAME> stands in for ZEMRO_SIM_<NAME>. Unit 1 keeps its state in the state
// directory itself, unit n > 1 in the folder "unit<n>" inside it.
//
// A production line (ZEMRO_SIM_ARRIVE_EVERY) has its units arrive one after another in upgrade
// mode, unit n at (n - 1) times that many seconds, and, with ZEMRO_SIM_STAY, each taken away again
// that many seconds after it arrived: the timeline of every unit without one of its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zemro::simunit {

// The most units one bus can hold; a bench rarely has more than eight.
inline constexpr unsigned MAX_UNITS = 64;

struct Settings {
    std::optional<std::filesystem::path> state_dir;  // ZEMRO_SIM_STATE; no bus without it
    unsigned units = 1;                              // ZEMRO_SIM_UNITS, one value for all units
    std::string timeline = "app@0";                  // ZEMRO_SIM_TIMELINE
    std::optional<double> arrive_every;              // ZEMRO_SIM_ARRIVE_EVERY, seconds
    std::optional<double> stay;                      // ZEMRO_SIM_STAY, seconds
    std::string app_version = "1.1.16";              // ZEMRO_SIM_APP_VERSION
    std::uint32_t device_id = 0x01B46F11;            // ZEMRO_SIM_DEVICE_ID
    std::uint8_t boot_version = 0x32;                // ZEMRO_SIM_BOOT_VERSION
    unsigned turnaround_ms = 0;                      // ZEMRO_SIM_TURNAROUND_MS
    unsigned restart_ms = 500;                       // ZEMRO_SIM_RESTART_MS
    std::string extra_devices;                       // ZEMRO_SIM_EXTRA_DEVICES
    std::vector<std::uint32_t> no_reply;             // ZEMRO_SIM_NO_REPLY
    std::optional<std::uint64_t> no_reply_packet;    // ZEMRO_SIM_NO_REPLY_PACKET
    std::vector<std::uint32_t> late_reply;           // ZEMRO_SIM_LATE_REPLY
    std::optional<std::uint16_t> bad_echo;           // ZEMRO_SIM_BAD_ECHO
    std::string open_fails;                          // ZEMRO_SIM_OPEN_FAILS: app, boot, all
    std::optional<std::uint64_t> vanish_at_packet;   // ZEMRO_SIM_VANISH_AT_PACKET
    std::optional<std::uint64_t> pause_at_packet;    // ZEMRO_SIM_PAUSE_AT_PACKET
    bool never_back = false;                         // ZEMRO_SIM_NEVER_BACK
    bool app_silent = false;                         // ZEMRO_SIM_APP_SILENT
    unsigned app_stream_ms = 100;                    // ZEMRO_SIM_APP_STREAM_MS
    std::uint64_t aprom_size = 262144;               // ZEMRO_SIM_APROM_SIZE
    bool app_vanish_after_query = false;             // ZEMRO_SIM_APP_VANISH_AFTER_QUERY
    unsigned block_ms = 5000;                        // ZEMRO_SIM_BLOCK_MS: longest blocking read
    bool empty_reads = false;                        // ZEMRO_SIM_EMPTY_READS
    std::optional<std::string> hid_error;            // ZEMRO_SIM_HID_ERROR, one for the library
    std::optional<std::filesystem::path> replay;     // ZEMRO_SIM_REPLAY: a recorded session
    double replay_scale = 1.0;  // ZEMRO_SIM_REPLAY_SCALE: times recorded delays
};

// The settings of unit `unit` (counted from 1) as the environment gives them now. A value that
// does not parse is reported on standard error and the default is kept.
Settings read_settings(unsigned unit = 1);

}  // namespace zemro::simunit
