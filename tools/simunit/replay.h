// The unit played back from a recorded session (ZEMRO_SIM_REPLAY). Enumerations, opens and reads
// are answered from the recording in its order, reads after the delays they took then (times
// ZEMRO_SIM_REPLAY_SCALE), and every write is checked against the recorded one.
//
// Opens, writes, reads and closes are the conversation, and they must come in the recorded order.
// Enumerations are polls whose number depends on timing, so they are answered from the bus as
// the recording saw it at the same point: after the same conversation, and as long after it as
// the recorded stamps say (scaled).
//
// The first call that departs from the recording (other bytes, other order, past its end) is a
// divergence: it is written to divergence.log in the state directory with both versions and
// shouted on standard error, and from then on the unit answers nothing: reads time out, opens
// fail, enumerations stay as they were.
#pragma once

#include "bootloader.h"
#include "bus.h"
#include "recording_file.h"
#include "settings.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zemro::simunit {

class Replay {
public:
    Replay(const std::filesystem::path& recording, std::optional<std::filesystem::path> state_dir,
           double scale);

    std::vector<BusEntry> enumerate(std::uint16_t vid, std::uint16_t pid);

    // The recorded handle number, or nothing with the reason in `error`.
    std::optional<int> open(std::uint16_t vid, std::uint16_t pid, std::string& error);
    // What the library returned then; the explanation in `error` when it failed.
    int write(int handle, std::span<const std::uint8_t> report, std::string& error);
    // Waits as the recorded read did, at most `timeout_ms` (negative: `block_ms`).
    int read(int handle, std::uint8_t* data, std::size_t length, int timeout_ms, unsigned block_ms,
             std::string& error);
    void close(int handle);

private:
    using Clock = std::chrono::steady_clock;

    const RecordedCall* next() const;
    bool is_next(RecordedCall::Kind kind, int handle) const;
    void advance();
    double recorded_now() const;
    void diverge(const std::string& program_did);
    void feed_bootloader(int handle, std::span<const std::uint8_t> report);

    std::mutex lock_;
    std::string name_;  // the recording's file name, for messages
    std::optional<std::filesystem::path> state_dir_;
    double scale_;
    std::optional<std::string> problem_;  // why the recording cannot be replayed
    std::vector<RecordedCall> conversation_;
    // Enumerations in order, each with the number of conversation calls recorded before it.
    std::vector<std::pair<std::size_t, RecordedCall>> enumerations_;
    std::size_t next_ = 0;                                      // the conversation call due next
    Clock::time_point reached_;                                 // when the replay got to it
    std::optional<double> frozen_at_;                           // recorded time at the divergence
    std::map<int, std::unique_ptr<Bootloader>> aprom_writers_;  // open bootloader handles
};

// The replay that the settings ask for, the same one for as long as they name the same recording
// and state directory; nothing when ZEMRO_SIM_REPLAY is not set.
std::shared_ptr<Replay> replay_session(const Settings& settings);

}  // namespace zemro::simunit
