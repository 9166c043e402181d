/*
 * Computes SHA-256 and Git blob checksums with OpenSSL's EVP functions, whose types State keeps
 * out of the header. A factory makes and starts the context, update feeds it pieces of any size,
 * and finish closes it and gives the hexadecimal text. After finish the digest takes no more calls
 * to either, and a digest that was moved from has no State left to use.
 */
#include "content_digest.h"

#include <openssl/evp.h>

#include <stdexcept>
#include <utility>

namespace vokt::reference::hub {

struct ContentDigest::State {
    // Null when OpenSSL has no memory for it: the factories test that before use, and
    // EVP_MD_CTX_free accepts null.
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ~State() { EVP_MD_CTX_free(context); }
};

ContentDigest::ContentDigest(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defaulted here and not in the header, because unique_ptr can delete a State only where the type
// is complete.
ContentDigest::ContentDigest(ContentDigest&&) noexcept = default;
ContentDigest& ContentDigest::operator=(ContentDigest&&) noexcept = default;
ContentDigest::~ContentDigest() = default;

ContentDigest ContentDigest::sha256() {
    auto state = std::make_unique<State>();
    if (!state->context || EVP_DigestInit_ex(state->context, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("OpenSSL cannot start a SHA-256 digest");
    return ContentDigest(std::move(state));
}

ContentDigest ContentDigest::gitBlob(std::uint64_t size) {
    auto state = std::make_unique<State>();
    if (!state->context || EVP_DigestInit_ex(state->context, EVP_sha1(), nullptr) != 1)
        throw std::runtime_error("OpenSSL cannot start a SHA-1 digest");
    ContentDigest digest(std::move(state));
    // For 6 bytes this is "blob 6", 7 bytes with the NUL. The size comes before the content, so it
    // must be known up front and match what update is given, or the name is not Git's.
    const std::string header = "blob " + std::to_string(size);
    digest.update(std::string_view(header.c_str(), header.size() + 1));  // with its NUL
    return digest;
}

void ContentDigest::update(std::string_view bytes) {
    if (EVP_DigestUpdate(state_->context, bytes.data(), bytes.size()) != 1)
        throw std::runtime_error("OpenSSL failed to digest a file");
}

std::string ContentDigest::finish() {
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(state_->context, value, &length) != 1)
        throw std::runtime_error("OpenSSL failed to end a digest");
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        // The high four bits come first: 0xba gives 'b', then 'a'.
        text += digits[value[i] >> 4];
        text += digits[value[i] & 15];
    }
    return text;
}

}  // namespace vokt::reference::hub
