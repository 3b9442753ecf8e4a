/*
 * Turns a time of day into UTC text and backs the real clock with the system's monotonic time.
 */
#include "clock.h"

#include "text_helpers.h"

#include <thread>

namespace zemro {

std::string utc_text(WallClock::time_point moment) {
    using namespace std::chrono;
    // Rounding down, not toward zero, keeps moments before 1970 right: -1 ms falls on day -1,
    // giving 1969-12-31T23:59:59.999Z.
    const auto ms = floor<milliseconds>(moment);
    const auto day = floor<days>(ms);
    const year_month_day date{day};
    const hh_mm_ss time{ms - day};
    return printf_text(
        "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
        static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
        static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
}

SteadyClock::time_point SteadyClock::now() { return MonotonicClock::now(); }

void SteadyClock::sleep(Seconds how_long) { std::this_thread::sleep_for(how_long); }

Clock& steady_clock() {
    // Built once, on the first call, even when several threads arrive together.
    static SteadyClock clock;
    return clock;
}

}  // namespace zemro
