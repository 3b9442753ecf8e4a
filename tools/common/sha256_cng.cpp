/*
 * Hashes an image through a CNG provider and a hash object made on it, then passes the 32 raw
 * bytes to hex_text. Any failing step ends in the same raised error.
 */
#include "sha256.h"

#include "error_report.h"
#include "text_helpers.h"

#include <windows.h>

#include <bcrypt.h>  // after windows.h, whose types it uses

#include <algorithm>
#include <array>

namespace zemro {

std::string sha256_hex(std::span<const std::uint8_t> data) {
    // Windows' own cryptography (CNG); the data goes in pieces that a ULONG can count.
    std::array<std::uint8_t, 32> digest{};
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (!BCRYPT_SUCCESS(
            BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
        raise("The SHA-256 digest could not be computed.");
    if (!BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0))) {
        BCryptCloseAlgorithmProvider(algorithm, 0);
        raise("The SHA-256 digest could not be computed.");
    }
    bool ok = true;
    constexpr std::size_t PIECE = 1u << 30;
    // A 2.5 GiB image goes in as 1, 1 and 0.5 GiB; empty data skips the loop and still gets its
    // valid digest.
    for (std::size_t done = 0; ok && done < data.size(); done += PIECE) {
        const auto n = static_cast<ULONG>(std::min(PIECE, data.size() - done));
        ok = BCRYPT_SUCCESS(BCryptHashData(hash, const_cast<PUCHAR>(data.data() + done), n, 0));
    }
    ok = ok && BCRYPT_SUCCESS(BCryptFinishHash(hash, digest.data(), 32, 0));
    // Both handles are plain values that nothing frees by itself, so they are released before
    // raise can leave the function.
    BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(algorithm, 0);
    if (!ok) raise("The SHA-256 digest could not be computed.");
    return hex_text(digest);
}

}  // namespace zemro
