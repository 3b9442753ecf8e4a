// What a watch of a production line shows while it runs. On a terminal, a screen drawn again in
// place at its bottom: a heading with the image (name, sum, start of its SHA-256) and the counts
// (written, failed, being written), a line for each unit being written and for each of the last
// attempts, newest first, as many as the terminal's height leaves room for. Anywhere else (a log
// file, CI), or on a terminal too small for the heading and the units being written, a line is
// appended at each step of an attempt and at every tenth of its write, and the counts after each
// end, every line beginning with its time (UTC).
#pragma once

#include "bench_run.h"
#include "clock.h"
#include "flash_image.h"
#include "live_area.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace zemro::bench_flasher {

// At most this many ended attempts stand on the screen; the table at the end has them all.
inline constexpr std::size_t LAST_ATTEMPTS_SHOWN = 10;

class WatchConsole {
public:
    // `now` gives the time that a log line begins with.
    WatchConsole(std::ostream& out, TerminalSizeFn terminal, const FlashImage& image, bool dry_run,
                 std::function<WallClock::time_point()> now = &WallClock::now);

    // The first drawing, before any unit arrived.
    void start(const std::vector<UnitStatus>& attempts);
    // An attempt began.
    void arrived(const std::vector<UnitStatus>& attempts, std::size_t attempt);
    // For BenchWatch: an attempt changed; a line of the link about it.
    void changed(const std::vector<UnitStatus>& attempts, std::size_t attempt);
    void note(const std::vector<UnitStatus>& attempts, std::size_t attempt,
              const std::string& text);
    // A unit whose attempt ended is no longer on the bus.
    void left(const std::vector<UnitStatus>& attempts, const std::string& path);
    // No new unit is taken from now on; `why` says so in finished sentences, a line for each
    // that the screen shows under the counts.
    void stopping(const std::vector<UnitStatus>& attempts, const std::string& why);
    // The screen stays as it is; what follows is written under it.
    void finish();

private:
    std::optional<TerminalSize> in_place_size(const std::vector<UnitStatus>& attempts) const;
    std::vector<std::string> screen(const std::vector<UnitStatus>& attempts,
                                    TerminalSize size) const;
    void show(const std::vector<UnitStatus>& attempts, std::size_t attempt);
    void append(const std::string& line);
    std::string attempt_line(const UnitStatus& attempt) const;
    std::string counts(const std::vector<UnitStatus>& attempts) const;
    std::size_t running(const std::vector<UnitStatus>& attempts) const;
    void widen(const UnitStatus& attempt);

    std::ostream& out_;
    const TerminalSizeFn terminal_;
    const std::string heading_;
    const bool dry_run_;
    const std::function<WallClock::time_point()> now_;
    LiveArea live_;
    std::vector<std::string> stopping_;  // the lines that say why no unit is taken
    std::size_t path_width_ = 0;
    std::size_t number_width_ = 1;
    std::vector<std::size_t> ended_;  // the attempts that ended, in the order they did
    std::size_t written_ = 0, failed_ = 0, read_ = 0;
    std::vector<std::string> appended_;  // each attempt's last appended line
    std::vector<int> tenths_;  // each attempt's last appended tenth of its write; -1 before its
                               // first packet, -2 outside the write
};

}  // namespace zemro::bench_flasher
