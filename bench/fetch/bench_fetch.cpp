// Downloads a 32 MiB image from the local HTTPS test server and verifies it the way the update
// job does (SHA-256 and 16-bit sum, one pass each), then prints the throughput and the peak
// resident memory above the process's baseline, as a multiple of the image size. The goal is
// under 2.5 times the image: the body is held once, in a buffer reserved from Content-Length.
#include "fetch.h"
#include "https_test_server.h"
#include "isp.h"
#include "sha256.h"

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

constexpr std::size_t IMAGE = 33554432;

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM").
long status_kib(const char* field) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field, 0) == 0 && line[std::string(field).size()] == ':')
            return std::stol(line.substr(std::string(field).size() + 1));
    return -1;
}

// Starts the peak over from the present resident size.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// What the server's /t/body/N route sends (byte i is i modulo 256), digested in pieces so that
// the expected values cost no memory.
struct Expected {
    std::string sha256;
    std::uint16_t sum = 0;
};
Expected expected_for(std::size_t n) {
    unsigned char block[65536];
    for (std::size_t i = 0; i < sizeof block; ++i) block[i] = static_cast<unsigned char>(i);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    Expected e;
    for (std::size_t done = 0; done < n;) {
        const std::size_t part = std::min(sizeof block, n - done);
        EVP_DigestUpdate(ctx, block, part);
        e.sum = static_cast<std::uint16_t>(e.sum + zemro::isp::checksum16({block, part}));
        done += part;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx, digest, &len);
    EVP_MD_CTX_free(ctx);
    for (unsigned int i = 0; i < len; ++i) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", digest[i]);
        e.sha256 += hex;
    }
    return e;
}

}  // namespace

int main(int argc, char** argv) {
    // [rounds] [stream]: "stream" serves the body without Content-Length, so nothing can be
    // reserved ahead and the buffer grows as the data comes.
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    const bool stream = argc > 2 && std::string(argv[2]) == "stream";
    zemro::test::trust_test_ca();
    zemro::test::HttpsServer server;
    const std::string url =
        server.url((stream ? "/t/stream/" : "/t/body/") + std::to_string(IMAGE));
    const Expected expected = expected_for(IMAGE);
    zemro::update::fetch(server.url("/t/empty"));  // the TLS library's one-time set-up

    bool ok = true;
    double best_mib_s = 0, worst_ratio = 0;
    for (int r = 0; r < rounds; ++r) {
        reset_peak();
        const long baseline = status_kib("VmRSS");
        const auto started = std::chrono::steady_clock::now();
        double fetched_s, verified_s;
        {
            const auto image = zemro::update::fetch(url);
            fetched_s =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            const std::string sha = zemro::sha256_hex(image);
            const std::uint16_t sum = zemro::isp::checksum16(image);
            verified_s =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            if (image.size() != IMAGE || sha != expected.sha256 || sum != expected.sum) {
                std::fprintf(stderr, "round %d: the download does not verify (%zu bytes)\n", r,
                             image.size());
                ok = false;
            }
        }
        const long peak = status_kib("VmHWM");
        const double ratio = static_cast<double>(peak - baseline) * 1024.0 / IMAGE;
        const double mib_s = IMAGE / 1048576.0 / fetched_s;
        std::printf("round %d: fetched 32 MiB in %.2f s (%.1f MiB/s), verified after %.2f s; "
                    "peak memory above baseline %.1f MiB = %.2f x the image\n",
                    r + 1, fetched_s, mib_s, verified_s,
                    static_cast<double>(peak - baseline) / 1024.0, ratio);
        best_mib_s = std::max(best_mib_s, mib_s);
        worst_ratio = std::max(worst_ratio, ratio);
    }
    std::printf("best throughput %.1f MiB/s; worst peak memory ratio %.2f (goal: under 2.50)\n",
                best_mib_s, worst_ratio);
    return ok ? 0 : 1;
}
