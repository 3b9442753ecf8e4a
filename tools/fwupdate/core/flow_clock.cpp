/*
 * Backs the real clock with the standard steady clock and thread sleep.
 */
#include "flow_clock.h"

#include <thread>

namespace zemro::update {

SteadyClock::time_point SteadyClock::now() { return std::chrono::steady_clock::now(); }

void SteadyClock::sleep(Seconds how_long) { std::this_thread::sleep_for(how_long); }

Clock& steady_clock() {
    // Built once, on the first call.
    static SteadyClock clock;
    return clock;
}

}  // namespace zemro::update
