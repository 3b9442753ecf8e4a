// The record of a production line: one line per attempt on a unit, appended to a file as a JSON
// object (JSON Lines), so that quality tracking can read every attempt back with any JSON reader.
// The file is opened once, before any unit is; each line is written whole and put onto the disk
// as its attempt ends, so a crash or a power cut loses at most the attempts still running, and a
// line once written is never rewritten.
#pragma once

#include "append_file.h"
#include "bench_run.h"
#include "flash_image.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace zemro::bench_flasher {

// The attempt as one line of JSON, ending in a line break: when it started (UTC, ISO 8601 with
// milliseconds), its number, the unit (bus path, device id, bootloader version; null where the
// unit never said), the image (file name, size, 16-bit sum, SHA-256), the result ("written",
// "dry run", "failed", "left alone"), the failure's message (null after a success), the image
// bytes the unit had acknowledged when it stopped, the seconds it took and the program's version.
std::string attempt_line(const UnitStatus& attempt, const FlashImage& image);

class AttemptRecord {
public:
    // Opens the file for appending; `open_error` says why when it cannot be.
    AttemptRecord(const std::filesystem::path& path, const FlashImage& image);

    bool is_open() const { return file_.is_open(); }
    // "Could not open the record file FILE: REASON."
    std::string open_error() const;

    // Appends the attempt's line; safe from any thread. When a line cannot be written, the first
    // such failure is kept; later attempts are still tried, each on its own.
    void add(const UnitStatus& attempt);
    // Why the first line that could not be written was not, as a finished sentence naming the
    // file and the attempt.
    std::optional<std::string> failure() const;

private:
    const std::string shown_path_;  // as a person reads it, control characters replaced
    const FlashImage& image_;
    AppendFile file_;
    mutable std::mutex lock_;
    std::optional<std::string> failure_;
};

}  // namespace zemro::bench_flasher
