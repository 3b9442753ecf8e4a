// Callbacks of the programs (log lines, progress, the steps of a sequence) may each be left
// empty; this is the one place that calls one only when it is set.
#pragma once

#include <functional>
#include <utility>

namespace zemro {

template <class... Params, class... Args>
void call_if_set(const std::function<void(Params...)>& callback, Args&&... args) {
    if (callback) callback(std::forward<Args>(args)...);
}

}  // namespace zemro
