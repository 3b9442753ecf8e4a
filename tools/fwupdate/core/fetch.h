// Downloads over HTTPS with the safeguards every download shares: https only, the server's
// certificate and host name verified, no step down to plain http on a redirect, a time-out on
// every wait and a cap on the body's size.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zemro::update {

inline constexpr std::chrono::seconds FETCH_TIMEOUT{20};
inline constexpr std::size_t FETCH_LIMIT = 33554432;  // 32 MiB, more than any image or manifest

// Fetches `url` with one GET and gives the body. `timeout` bounds the connection and each wait
// for data (not the whole transfer); a body longer than `limit` is cut to its first `limit`
// bytes without an error. Fails with std::runtime_error carrying a sentence for a person (the
// HTTPS client's own description for network, certificate and status failures); nothing is
// returned then. The trusted certificates are the system's, or the bundle named by SSL_CERT_FILE
// (else CURL_CA_BUNDLE) when set.
std::vector<std::uint8_t> fetch(const std::string& url,
                                std::chrono::milliseconds timeout = FETCH_TIMEOUT,
                                std::size_t limit = FETCH_LIMIT);

// The HTTPS client's name and version as loaded at run time, for --version: "libcurl 7.88.1
// (OpenSSL/3.0.15)", or WinHTTP and the Windows version on Windows.
std::string https_client_version();

// A fetch as the update flow takes it: the address in, the body out, an error for any failure.
// Tests hand the flow a fake one.
using FetchFn = std::function<std::vector<std::uint8_t>(const std::string& url)>;

// `fetch` with its usual time-out and limit.
inline const FetchFn https_fetch = [](const std::string& url) { return fetch(url); };

}  // namespace zemro::update
