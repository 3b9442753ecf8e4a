#include "progress_throttle.h"

#include "job_times.h"

#include <algorithm>
#include <utility>

namespace zemro::update {

ProgressThrottle::ProgressThrottle(Post post, Clock& clock, Seconds every)
    : post_(std::move(post)), clock_(clock), every_(every) {}

void ProgressThrottle::operator()(std::size_t done, std::size_t total) {
    const auto now = clock_.now();
    if (last_ && now - *last_ <= every_ && done < total) return;
    last_ = now;
    const double value = static_cast<double>(PROGRESS_FULL) * static_cast<double>(done) /
                         static_cast<double>(std::max<std::size_t>(1, total));
    post_("progress", static_cast<int>(value));
}

}  // namespace zemro::update
