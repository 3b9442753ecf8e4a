/*
 * Picks the image to flash when none is named. The folder is checked first, and a refusal there
 * ends the search; then one pass over its entries keeps the latest that passes the name, time and
 * trust checks. Reasons for passing something over go to the callback, not to the result.
 */
#include "newest_firmware.h"

#include "callbacks.h"
#include "file_trust.h"
#include "platform_text.h"
#include "program_dirs.h"
#include "text_helpers.h"

#include <string>

namespace fs = std::filesystem;

namespace zemro::bench_flasher {

namespace {

bool named_like_an_image(const fs::path& p) {
    return lower_ascii(utf8_from_path(p.filename())).ends_with(".bin");
}

}  // namespace

std::optional<fs::path> newest_firmware(const fs::path& root, const isp::LogFn& passed_over) {
    const fs::path folder = root / "vendor" / "firmware";
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return std::nullopt;
    if (const std::string why = why_untrusted(folder); !why.empty()) {
        call_if_set(passed_over, passed_over_line(folder, why));
        return std::nullopt;
    }

    std::optional<fs::path> newest;
    fs::file_time_type newest_time;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        if (!named_like_an_image(entry.path())) continue;
        // An entry whose time cannot be read (a dangling link) cannot be the newest.
        const fs::file_time_type time = fs::last_write_time(entry.path(), ec);
        if (ec) continue;
        // Checked before the times are compared, so a refused entry never displaces an older one
        // that is accepted.
        if (const std::string why = why_untrusted(entry.path()); !why.empty()) {
            call_if_set(passed_over, passed_over_line(entry.path(), why));
            continue;
        }
        // `newest_time` means nothing until a first entry is taken, hence the test of `newest`
        // before it.
        if (!newest || time > newest_time) {
            newest = entry.path();
            newest_time = time;
        }
    }
    return newest;
}

std::optional<fs::path> newest_firmware(const isp::LogFn& passed_over) {
    return newest_firmware(program_dirs().root, passed_over);
}

}  // namespace zemro::bench_flasher
