// Where the programs take their time from. Everything that waits or measures time reads it
// through a Clock, so the same code runs on real time in the programs and on a clock that a test
// moves on at once: a 300-second wait then passes in a moment, without changing a line of it.
#pragma once

#include <chrono>
#include <string>

namespace zemro {

// The one monotonic clock of the programs: never set back, unlike the time of day.
using MonotonicClock = std::chrono::steady_clock;

// The time of day, for saying when something happened (a record, a log line), never for
// measuring how long it took.
using WallClock = std::chrono::system_clock;

// The moment in UTC as ISO 8601 with milliseconds: "2026-12-19T15:05:08.123Z".
std::string utc_text(WallClock::time_point moment);

using Seconds = std::chrono::duration<double>;

class Clock {
public:
    using duration = MonotonicClock::duration;
    using time_point = MonotonicClock::time_point;

    virtual ~Clock() = default;
    virtual time_point now() = 0;
    // Returns once `how_long` has passed on this clock.
    virtual void sleep(Seconds how_long) = 0;

    // The moment `how_long` from now.
    time_point after(Seconds how_long) {
        return now() + std::chrono::duration_cast<duration>(how_long);
    }
};

// Monotonic time, and a pause that blocks the calling thread. Keeps no state: one serves every
// thread.
class SteadyClock final : public Clock {
public:
    time_point now() override;
    void sleep(Seconds how_long) override;
};

// The programs' one real clock.
Clock& steady_clock();

}  // namespace zemro
