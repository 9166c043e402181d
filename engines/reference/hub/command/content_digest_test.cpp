/*
 * Checks ContentDigest against known SHA-256 and Git object names, and checks that cutting the
 * content into pieces does not change the result.
 */
#include "content_digest.h"

#include <gtest/gtest.h>

namespace vokt::reference::hub {
namespace {

TEST(ContentDigest, Sha256OfKnownText) {
    ContentDigest digest = ContentDigest::sha256();
    digest.update("abc");
    EXPECT_EQ(digest.finish(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(ContentDigest, GitObjectNameIsGitsOwn) {
    // git hash-object of a file holding "hello\n", and of an empty one.
    ContentDigest hello = ContentDigest::gitBlob(6);
    hello.update("hello\n");
    EXPECT_EQ(hello.finish(), "ce013625030ba8dba906f756967f9e9ca394464a");
    // Without any update the digest covers just the header, which is the right name for an empty
    // file.
    EXPECT_EQ(ContentDigest::gitBlob(0).finish(), "e69de29bb2d1d6434b8b29ae775ad8c2e48c5391");
}

TEST(ContentDigest, PiecesGiveTheDigestOfTheWhole) {
    const std::string text(10000, 'x');
    ContentDigest whole = ContentDigest::sha256();
    whole.update(text);
    ContentDigest pieces = ContentDigest::sha256();
    // 777 does not divide 10000: twelve full pieces make 9324 bytes, and substr cuts the last one
    // to the 676 that remain.
    for (std::size_t at = 0; at < text.size(); at += 777) pieces.update(std::string_view(text).substr(at, 777));
    EXPECT_EQ(pieces.finish(), whole.finish());
}

}  // namespace
}  // namespace vokt::reference::hub
