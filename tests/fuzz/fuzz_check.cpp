/*
 * Reports a broken rule on stderr and aborts, and cuts the input into views that point into the
 * caller's buffer, moving one shared position forward.
 */
#include "fuzz_check.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace zemro::fuzz {

void broken(const char* rule, std::string_view detail) {
    std::fprintf(stderr, "RULE BROKEN: %s\n", rule);
    if (!detail.empty())
        std::fprintf(stderr, "  with: %.*s\n",
                     static_cast<int>(std::min<std::size_t>(detail.size(), 400)), detail.data());
    std::abort();
}

std::string_view Input::take(std::size_t n) {
    n = std::min(n, static_cast<std::size_t>(end_ - at_));
    std::string_view out(reinterpret_cast<const char*>(at_), n);
    at_ += n;
    return out;
}

std::string_view Input::until(char separator) {
    const char* from = reinterpret_cast<const char*>(at_);
    const char* stop = std::find(from, reinterpret_cast<const char*>(end_), separator);
    std::string_view out(from, static_cast<std::size_t>(stop - from));
    at_ = reinterpret_cast<const std::uint8_t*>(stop);
    // Steps over the separator only if one was found: "a,b" split at a comma gives "a", then "b",
    // and at_ stays within end_.
    if (at_ < end_) ++at_;
    return out;
}

}  // namespace zemro::fuzz
