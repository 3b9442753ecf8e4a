// What stands behind one opened handle: it takes the output reports written to it and hands out
// input reports, each when it is due.
#pragma once

#include "settings.h"
#include "state_dir.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zemro::simunit {

using Clock = std::chrono::steady_clock;

class Responder {
public:
    virtual ~Responder() = default;
    // One output report as hid_write gets it, the report number first. An explanation when the
    // write fails.
    virtual std::optional<std::string> write(std::span<const std::uint8_t> report,
                                             const Settings& settings, StateDir& state) = 0;
    // When the next input report is due; nothing when none will come unasked.
    virtual std::optional<Clock::time_point> next_due() const = 0;
    // Hands out the next report; only called once it is due.
    virtual std::vector<std::uint8_t> take() = 0;
    // A read on the handle waited its whole time and got nothing.
    virtual void wait_ran_out() {}
};

// Another HID device on the bus: takes every write, never sends anything.
class QuietDevice final : public Responder {
public:
    std::optional<std::string> write(std::span<const std::uint8_t>, const Settings&,
                                     StateDir&) override {
        return std::nullopt;
    }
    std::optional<Clock::time_point> next_due() const override { return std::nullopt; }
    std::vector<std::uint8_t> take() override { return {}; }
};

}  // namespace zemro::simunit
