/*
 * Puts an attempt's status into words, for a running line and for a closing result. Both wordings
 * can place how far the write got before the first line of the failure, and both take that part
 * from one helper.
 */
#include "attempt_text.h"

#include "text_helpers.h"

namespace zemro::bench_flasher {

// Without a line break `find` gives npos, and `substr` then returns the whole text.
std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

std::string grouped(std::size_t n) {
    std::string digits = std::to_string(n);
    // Going from the right keeps the positions still to come valid: 1234567 becomes "1234 567",
    // then "1 234 567".
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, " ");
    return digits;
}

std::string how_far(const UnitStatus& u) {
    if (!u.failed() || !u.wrote) return {};
    // Rounds down, so 1999 of 2000 bytes reads 99 %; a total of zero divides by 1 instead.
    const int percent = static_cast<int>(u.done * 100 / (u.total ? u.total : 1));
    return printf_text("failed at %d %%, ", percent) + grouped(u.done) + " of " + grouped(u.total) +
           " bytes";
}

std::string step_text(const UnitStatus& u, bool say_how_far) {
    switch (u.step) {
        case UnitStep::opening: return "opening";
        case UnitStep::connecting: return "connecting";
        case UnitStep::identifying: return "identifying";
        case UnitStep::writing:
            if (u.percent < 0) return "writing";
            return printf_text("writing  %3d%%  %6zu / %zu bytes", u.percent, u.done, u.total);
        case UnitStep::written: return printf_text("written in %.1fs", u.seconds);
        case UnitStep::dry_run: return "dry run, wrote nothing";
        case UnitStep::failed: break;
    }
    // The `substr(6)` below cuts the word "failed" that `how_far` begins with, so the two must
    // change together.
    const std::string far = say_how_far ? how_far(u) : "";
    // "failed at ..." becomes "FAILED at ...", as a failure stands out in a line.
    return (far.empty() ? "FAILED" : "FAILED" + far.substr(6)) + ": " + first_line(u.failure);
}

std::string result_text(const UnitStatus& u, bool say_how_far) {
    switch (u.step) {
        case UnitStep::written: return "written";
        case UnitStep::dry_run: return "dry run";
        case UnitStep::failed: break;
        default: return "unfinished";  // not reached: the table is made once every unit ended
    }
    const std::string far = say_how_far ? how_far(u) : "";
    return printable_text((far.empty() ? "" : far + ": ") + first_line(u.failure));
}

}  // namespace zemro::bench_flasher
