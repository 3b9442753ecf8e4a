// What every HTTPS client behind `fetch` decides the same way: which addresses may be fetched,
// which redirects may be followed, and the texts of the failures that are ours rather than the
// client's.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace zemro::update {

// The most redirects one fetch follows.
inline constexpr int FETCH_MAX_REDIRECTS = 10;

// The headers of every request, written as they go out.
inline constexpr const char* FETCH_USER_AGENT = "ZEMRO Firmware Update";
inline constexpr const char* FETCH_ACCEPT = "*/*";

// Whether `url` begins with "https://", in any letter case.
bool is_https(std::string_view url);

// Fails unless `url` is an https address: nothing may be sent to any other.
void require_https(const std::string& url);

// Fails unless the redirect to `next` (an absolute address) may be followed as redirect number
// `hop` + 1 of this fetch: it must stay on https and keep within the most redirects.
void check_redirect(const std::string& next, int hop);

// Fails with the text of a final answer outside 200 to 299.
[[noreturn]] void raise_status(long status);

// Fails with the text of a server that sent nothing for longer than `timeout`.
[[noreturn]] void raise_stalled(std::chrono::milliseconds timeout);

}  // namespace zemro::update
