#include "file_version.h"

#include <regex>

namespace zemro::model {

std::string version_in_file_name(std::string_view base_name) {
    static const std::regex pattern("[Vv]([0-9]+(?:\\.[0-9]+){1,3})");
    std::match_results<std::string_view::const_iterator> match;
    if (!std::regex_search(base_name.begin(), base_name.end(), match, pattern)) return {};
    return match[1].str();
}

}  // namespace zemro::model
