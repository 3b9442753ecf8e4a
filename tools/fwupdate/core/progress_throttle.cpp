/*
 * Scales the packet counts to whole progress values and posts a thinned stream of them; a value
 * held back is replaced by the next one or sent by flush().
 */
#include "progress_throttle.h"

#include "job_times.h"

#include <algorithm>
#include <utility>

namespace zemro::update {

ProgressThrottle::ProgressThrottle(Post post, Clock& clock, Seconds every)
    : post_(std::move(post)), clock_(clock), every_(every) {}

void ProgressThrottle::operator()(std::size_t done, std::size_t total) {
    const double scaled = static_cast<double>(PROGRESS_FULL) * static_cast<double>(done) /
                          static_cast<double>(std::max<std::size_t>(1, total));
    const int value = static_cast<int>(scaled);
    const auto now = clock_.now();
    if (last_ && now - *last_ <= every_ && done < total) {
        held_ = value;
        return;
    }
    last_ = now;
    // The held value is older than the one about to go out, so a later flush() would move the bar
    // backwards.
    held_.reset();
    post_(msg::Progress{value});
}

void ProgressThrottle::flush() {
    if (!held_) return;
    post_(msg::Progress{*held_});
    held_.reset();
}

}  // namespace zemro::update
