// Where the update flow takes its time from. The flow reads the time and pauses only through a
// Clock, so the same steps run on real time in the program and on a clock that a test moves on
// at once: a 300-second wait then passes in a moment, and without changing a line of the flow.
#pragma once

#include <chrono>

namespace zemro::update {

using Seconds = std::chrono::duration<double>;

class Clock {
public:
    using duration = std::chrono::steady_clock::duration;
    using time_point = std::chrono::steady_clock::time_point;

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

// The program's one real clock.
Clock& steady_clock();

}  // namespace zemro::update
