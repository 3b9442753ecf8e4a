// The unit running its application firmware (04D8:00CD). It streams meter reports of its own
// accord and answers the version query (0xB4 0xB4, then zeros) with one more streamed report and
// then B4 <length> <ASCII version>, zero-padded.
#pragma once

#include "responder.h"

#include <deque>

namespace zemro::simunit {

class RunningFirmware final : public Responder {
public:
    // `stream_ms` is the period of the unasked reports, from the moment of opening.
    explicit RunningFirmware(unsigned stream_ms);

    std::optional<std::string> write(std::span<const std::uint8_t> report, const Settings& settings,
                                     StateDir& state) override;
    std::optional<Clock::time_point> next_due() const override;
    std::vector<std::uint8_t> take() override;

    // A report of the stream; it never holds three dotted numbers.
    std::vector<std::uint8_t> stream_report();

private:
    std::chrono::milliseconds period_;
    Clock::time_point last_stream_;
    std::uint8_t meter_ = 0;
    std::deque<std::pair<Clock::time_point, std::vector<std::uint8_t>>> queued_;
};

}  // namespace zemro::simunit
