/*
 * Runs a clock-driven report stream and slips query answers into it. A caller asks next_due when
 * the next report is ready and take for its bytes, while write logs what was sent and, for a
 * query, queues a meter report and then the answer. Queued reports go before the periodic stream,
 * and last_stream_ joins the two: a queued meter report resets the period, an answer does not.
 */
#include "running_firmware.h"

#include "text.h"

#include <algorithm>

namespace zemro::simunit {

namespace {
constexpr std::uint8_t QUERY = 0xB4;
constexpr std::size_t REPORT_BYTES = 64;
constexpr std::uint8_t METER_REPORT = 0x01;
}  // namespace

RunningFirmware::RunningFirmware(unsigned stream_ms)
    : period_(stream_ms), last_stream_(Clock::now()) {}

std::vector<std::uint8_t> RunningFirmware::stream_report() {
    // Meter levels drawn from 0x80-0xBF: never printable, so never read as a version.
    std::vector<std::uint8_t> report(REPORT_BYTES, 0);
    report[0] = METER_REPORT;
    // With meter_ at 0, byte 1 is 0x87 and byte 10 is 0x80 | (70 & 0x3F) = 0x86.
    for (std::size_t i = 1; i < 17; ++i)
        report[i] = static_cast<std::uint8_t>(0x80 | ((meter_ + i * 7) & 0x3F));
    ++meter_;
    return report;
}

std::optional<std::string> RunningFirmware::write(std::span<const std::uint8_t> report,
                                                  const Settings& settings, StateDir& state) {
    if (report.empty()) return "an empty report cannot be written";
    const bool query = report.size() >= 2 && report[0] == QUERY && report[1] == QUERY;
    state.append("app.log",
                 printf_text("%s length=%zu bytes=%s", query ? "query" : "report", report.size(),
                             hex(report.first(std::min<std::size_t>(report.size(), 16))).c_str()));
    if (!query) return std::nullopt;
    if (settings.app_vanish_after_query) {
        state.drop_off(settings);
        return std::nullopt;
    }
    if (settings.app_silent) return std::nullopt;

    // The answer comes right behind the next report of the stream.
    Clock::time_point due = std::max(last_stream_ + period_, Clock::now());
    // Keeps the queue in time order, so next_due and take need only look at its front.
    if (!queued_.empty()) due = std::max(due, queued_.back().first);
    queued_.emplace_back(due, stream_report());
    std::string version = state.running_version(settings);
    std::vector<std::uint8_t> answer(REPORT_BYTES, 0);
    answer[0] = QUERY;
    // Two header bytes leave room for 62 characters; a longer version is cut, and the length byte
    // gives the cut size.
    const std::size_t length = std::min(version.size(), REPORT_BYTES - 2);
    answer[1] = static_cast<std::uint8_t>(length);
    std::copy_n(version.begin(), length, answer.begin() + 2);
    queued_.emplace_back(due, std::move(answer));
    return std::nullopt;
}

std::optional<Clock::time_point> RunningFirmware::next_due() const {
    if (!queued_.empty()) return queued_.front().first;
    return last_stream_ + period_;
}

std::vector<std::uint8_t> RunningFirmware::take() {
    if (queued_.empty()) {
        // Skips missed periods instead of sending a burst: at 100 ms, with the last report 1000 ms
        // ago, last_stream_ becomes now - 100 ms.
        last_stream_ = std::max(last_stream_ + period_, Clock::now() - period_);
        return stream_report();
    }
    std::vector<std::uint8_t> report = std::move(queued_.front().second);
    if (report[0] == METER_REPORT) last_stream_ = queued_.front().first;
    queued_.pop_front();
    return report;
}

}  // namespace zemro::simunit
