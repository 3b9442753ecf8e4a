// The write's progress as "progress" messages. The flash sequence reports after every packet,
// thousands of times for a full image; the window needs at most one value per `every`, and always
// the last packet's, so that the bar ends full.
#pragma once

#include "clock.h"
#include "flow_message.h"

#include <cstddef>
#include <optional>

namespace zemro::update {

class ProgressThrottle {
public:
    ProgressThrottle(Post post, Clock& clock, Seconds every);

    // A progress callback: posts `done` of `total` scaled to PROGRESS_FULL (a total of 0 counts
    // as 1) when this is the first call, more than `every` has passed since the last value
    // posted, or `done` has reached `total`.
    void operator()(std::size_t done, std::size_t total);

    // Posts the last value held back, if any: a write that stops part-way shows how far it got,
    // not the last value that happened to pass the throttle.
    void flush();

private:
    Post post_;
    Clock& clock_;
    Seconds every_;
    std::optional<Clock::time_point> last_;  // when the last value was posted
    std::optional<int> held_;                // a value computed but not posted since
};

}  // namespace zemro::update
