/*
 * Joins the shown path and the caller's reason, unchanged, into one line.
 */
#include "file_trust.h"

#include "platform_text.h"

namespace zemro {

std::string passed_over_line(const std::filesystem::path& path, const std::string& why) {
    return "passed over " + shown_path(path) + ": " + why;
}

}  // namespace zemro
