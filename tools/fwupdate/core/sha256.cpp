/*
 * Hashes the bytes in one pass through OpenSSL's EVP interface and spells the digest out in
 * hexadecimal; a failure at any step ends in raise().
 */
#include "sha256.h"

#include "error_report.h"

#include <openssl/evp.h>

#include <memory>

namespace zemro::update {

std::string sha256_hex(std::span<const std::uint8_t> data) {
    // Frees the context on every way out, a throw included.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(ctx.get(), data.data(), data.size()) != 1 ||
        EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1)
        raise("The SHA-256 digest could not be computed.");
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * length);
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: byte 0xA5 becomes "a5".
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 0x0F];
    }
    return out;
}

}  // namespace zemro::update
