#include "clock.h"

#include <thread>

namespace zemro {

SteadyClock::time_point SteadyClock::now() { return MonotonicClock::now(); }

void SteadyClock::sleep(Seconds how_long) { std::this_thread::sleep_for(how_long); }

Clock& steady_clock() {
    static SteadyClock clock;
    return clock;
}

}  // namespace zemro
