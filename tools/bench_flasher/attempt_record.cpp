/*
 * Turns the final status of an attempt, with the image it was given, into a JSON line and appends
 * that line to a file. The line is built before the lock is taken, so attempts ending together
 * wait for one another only during the append. An append that fails is not thrown but kept as
 * text, which the caller has to fetch through `failure`. The image is held by reference and must
 * outlive the record.
 */
#include "attempt_record.h"

#include "platform_text.h"
#include "project_version.h"
#include "text_helpers.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace zemro::bench_flasher {

namespace {

using Json = nlohmann::ordered_json;

// Expects an ended attempt: one still at `connecting` would also fall to the default and read
// "failed".
const char* result_word(const UnitStatus& attempt) {
    switch (attempt.step) {
        case UnitStep::written: return "written";
        case UnitStep::dry_run: return "dry run";
        default: return attempt.left_alone ? "left alone" : "failed";
    }
}

// Zero is a value like another and gives "0x00", not null. The cast makes the argument the
// unsigned int that the %x formats take, also for a one-byte version.
template <class T>
Json or_null(const std::optional<T>& value, const char* format) {
    return value ? Json(printf_text(format, static_cast<unsigned>(*value))) : Json(nullptr);
}

}  // namespace

std::string attempt_line(const UnitStatus& attempt, const FlashImage& image) {
    // The keys in the order a person reads them.
    Json line;
    line["started"] = utc_text(attempt.started);
    line["attempt"] = attempt.attempt;
    line["unit"] = attempt.path.empty() ? Json(nullptr) : Json(attempt.path);
    line["device_id"] = or_null(attempt.device_id, "0x%08x");
    line["bootloader"] = or_null(attempt.bootloader, "0x%02x");
    line["image"] = image.name;
    line["size"] = image.bytes.size();
    line["checksum"] = printf_text("%04x", image.sum);
    line["sha256"] = image.sha256;
    line["result"] = result_word(attempt);
    line["failure"] = attempt.failed() ? Json(attempt.failure) : Json(nullptr);
    line["bytes_written"] = attempt.done;
    // Rounded to milliseconds: 30.1234 becomes 30123.4, then 30123, then 30.123.
    line["seconds"] = std::round(attempt.seconds * 1000) / 1000;
    line["program_version"] = std::string(PROJECT_VERSION);
    // A path or a message that is not UTF-8 is still recorded, its broken bytes replaced.
    return line.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

AttemptRecord::AttemptRecord(const std::filesystem::path& path, const FlashImage& image)
    : shown_path_(printable_text(utf8_from_path(path))), image_(image), file_(path) {}

std::string AttemptRecord::open_error() const {
    return "Could not open the record file " + shown_path_ + ": " + file_.open_error();
}

void AttemptRecord::add(const UnitStatus& attempt) {
    const std::string line = attempt_line(attempt, image_);
    std::lock_guard guard(lock_);
    const std::string why = file_.append(line);
    if (!why.empty() && !failure_)
        failure_ = printf_text("Could not add attempt %zu to the record file %s: %s",
                               attempt.attempt, shown_path_.c_str(), why.c_str());
}

std::optional<std::string> AttemptRecord::failure() const {
    std::lock_guard guard(lock_);
    return failure_;
}

}  // namespace zemro::bench_flasher
