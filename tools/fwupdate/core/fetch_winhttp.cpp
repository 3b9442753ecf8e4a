#include "fetch.h"

#include "error_report.h"

namespace zemro::update {

std::string https_client_version() { return "WinHTTP"; }

std::vector<std::uint8_t> fetch(const std::string& url, std::chrono::milliseconds, std::size_t) {
    raise("not yet: " + url);
}

}  // namespace zemro::update
