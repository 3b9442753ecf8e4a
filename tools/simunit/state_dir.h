// The unit's lasting state, kept in a directory so that one process can change the unit and the
// next one sees it: when it was first used, who is on the bus, its APROM, and its records.
#pragma once

#include "settings.h"
#include "timeline.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace zemro::simunit {

// The version carried by an image: the digits and dots after the marker "ZEMROFW:", without a
// trailing dot. Nothing when the image holds no marker with digits after it.
std::optional<std::string> version_marker(std::span<const std::uint8_t> image);

class StateDir {
public:
    // Creates the directory when it is missing.
    explicit StateDir(std::filesystem::path dir);

    const std::filesystem::path& dir() const { return dir_; }
    std::filesystem::path file(const char* name) const { return dir_ / name; }

    // Seconds since first use; the first call in the directory's life marks that moment.
    double seconds_since_start();
    // The same without marking anything: nothing when the directory has not been used yet.
    std::optional<double> peek_seconds_since_start() const;

    // The timeline in force: the one the unit or zemro-sim wrote into the directory (it replaces
    // ZEMRO_SIM_TIMELINE from then on), else the environment's.
    std::optional<std::string> timeline_override() const;
    std::string timeline(const Settings& settings) const;
    void set_timeline_override(const std::string& timeline);

    // Who is on the bus now (marks the first use).
    Identity on_bus(const Settings& settings);

    // The unit drops off the bus now and stays off (a person unplugged it).
    void leave_bus();
    // Puts `who` on the bus from now on.
    void put_on_bus(Identity who);
    // The unit drops off the bus now, of its own (a fault); the later entries of its timeline
    // still come, as what the person does next.
    void drop_off(const Settings& settings);
    // CMD_RUN_APROM: the bootloader leaves now and the application comes back after
    // ZEMRO_SIM_RESTART_MS, unless ZEMRO_SIM_NEVER_BACK; the later entries of the timeline still
    // come (the unit taken off the line, the next one put in its place).
    void restart(const Settings& settings);

    // Appends one line to a record file.
    void append(const char* name, const std::string& line) const;
    // Appends to violations.log and shouts it on standard error.
    void violation(const std::string& what) const;

    // The version that the running firmware reports: the marker in aprom.bin, else the
    // configured one.
    std::string running_version(const Settings& settings) const;
    std::optional<std::string> aprom_version() const;

    // Forgets everything: first use, timeline, APROM and records.
    void reset();

private:
    // ",who@at" for each entry of the timeline in force that starts after `after`.
    std::string later_entries(const Settings& settings, double after) const;

    std::filesystem::path dir_;
};

// Says on standard error which state file could not be written and why, and ends the process:
// the unit's state must never be silently incomplete.
[[noreturn]] void state_write_failed(const std::filesystem::path& path, const std::string& reason);

// Writes a whole file so that readers see either the old or the new content; a failed write
// ends the process (state_write_failed) and leaves the old file in place.
void write_atomically(const std::filesystem::path& path, const std::string& content);
std::optional<std::string> read_file(const std::filesystem::path& path);

}  // namespace zemro::simunit
