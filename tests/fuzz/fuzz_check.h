// What a fuzz target does when a rule is broken: says which rule, with the input's part that
// broke it, and aborts so that libFuzzer keeps the input as a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zemro::fuzz {

[[noreturn]] void broken(const char* rule, std::string_view detail = {});

inline void check(bool holds, const char* rule, std::string_view detail = {}) {
    if (!holds) broken(rule, detail);
}

// Reads the fuzzer's bytes front to back; past the end every read gives zeros.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : at_(data), end_(data + size) {}
    std::uint8_t byte() { return at_ < end_ ? *at_++ : 0; }
    // Up to `n` bytes, fewer near the end.
    std::string_view take(std::size_t n);
    // Everything up to the next byte `separator` (dropped), or to the end.
    std::string_view until(char separator);
    std::string_view rest() { return take(static_cast<std::size_t>(end_ - at_)); }
    bool empty() const { return at_ >= end_; }

private:
    const std::uint8_t* at_;
    const std::uint8_t* end_;
};

}  // namespace zemro::fuzz
