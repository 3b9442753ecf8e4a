/*
 * Hashes the whole image in a single update through OpenSSL's EVP interface and returns it as hex
 * text.
 */
#include "sha256.h"

#include "error_report.h"
#include "text_helpers.h"

#include <openssl/evp.h>

#include <memory>

namespace zemro {

std::string sha256_hex(std::span<const std::uint8_t> data) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The chain stops at the first failure, so a null context never reaches OpenSSL.
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(ctx.get(), data.data(), data.size()) != 1 ||
        EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1)
        raise("The SHA-256 digest could not be computed.");
    return hex_text(std::span<const std::uint8_t>(digest, length));
}

}  // namespace zemro
