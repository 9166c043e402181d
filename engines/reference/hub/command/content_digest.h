// A checksum of a file's content as it streams past, in the form the hub
// lists it: the SHA-256 of a large file (its LFS object name), or the Git
// object name of a small one (the SHA-1 of "blob <size>\0" and the content).
#ifndef VOKT_MODEL_CONTENT_DIGEST_H
#define VOKT_MODEL_CONTENT_DIGEST_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vokt::reference::hub {

class ContentDigest {
public:
    static ContentDigest sha256();
    // Of a file of `size` bytes.
    static ContentDigest gitBlob(std::uint64_t size);

    ContentDigest(ContentDigest&&) noexcept;
    ContentDigest& operator=(ContentDigest&&) noexcept;
    ~ContentDigest();

    void update(std::string_view bytes);
    // Lower-case hexadecimal; ends the digest.
    std::string finish();

private:
    struct State;
    explicit ContentDigest(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace vokt::reference::hub

#endif
