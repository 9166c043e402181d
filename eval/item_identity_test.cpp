/*
 * Checks that identity ignores tags and results but follows line, operation and audio, and that
 * RepeatFinder tells a copied record from a second, different answer. The record helper fixes the
 * remaining fields, so a test varies just what it passes in.
 */
#include "item_identity.h"

#include <gtest/gtest.h>

namespace vokt::eval {
namespace {

ItemRecord record(std::uint64_t line, const std::string& audio, double seconds) {
    ItemRecord r;
    r.line = line;
    r.operation = Operation::Recog;
    r.audio = audio;
    r.text = "list.txt";
    r.expected = "hello";
    r.sentence = "hello";
    r.matched = true;
    r.seconds = seconds;
    return r;
}

TEST(ItemIdentity, AManifestItemAndItsRecordShareOne) {
    ManifestItem item;
    item.line = 3;
    item.operation = Operation::Recog;
    item.audio = "a.wav";
    item.text = "list.txt";
    item.expected = "hello";
    // The record made below has no tags, so equality here also shows that tags are no part of the
    // identity.
    item.tags = {{"voice", "slt"}};
    EXPECT_EQ(identityOf(item), identityOf(record(3, "a.wav", 0.5)));
    // Bytes that are no UTF-8 are repaired in the results file, and compare so.
    item.audio = "\xFF.wav";
    // The single byte FF becomes U+FFFD, whose UTF-8 form is the three bytes EF BF BD.
    ItemRecord repaired = record(3, "\xEF\xBF\xBD.wav", 0.5);
    EXPECT_EQ(identityOf(item), identityOf(repaired));
    for (ItemRecord other : {record(4, "a.wav", 0.5), record(3, "b.wav", 0.5)})
        EXPECT_NE(identityOf(other), identityOf(record(3, "a.wav", 0.5)));
    ItemRecord assess = record(3, "a.wav", 0.5);
    assess.operation = Operation::Assess;
    EXPECT_NE(identityOf(assess), identityOf(record(3, "a.wav", 0.5)));
    EXPECT_EQ(describeItem(item), "manifest line 3 (Recog \"\xEF\xBF\xBD.wav\", \"list.txt\", expected \"hello\")");
}

TEST(ItemIdentity, RepeatsAreTheSameResultOrAConflict) {
    RepeatFinder finder;
    FirstSeen first{};
    EXPECT_EQ(finder.add(record(2, "a.wav", 0.5), 0, 1, first), RepeatFinder::Verdict::New);
    EXPECT_EQ(finder.add(record(3, "b.wav", 0.5), 0, 2, first), RepeatFinder::Verdict::New);
    EXPECT_EQ(finder.add(record(2, "a.wav", 0.5), 1, 7, first), RepeatFinder::Verdict::SameResult);
    EXPECT_EQ(first.file, 0u);
    EXPECT_EQ(first.lineNumber, 1u);
    // A change of seconds alone, 0.5 to 0.75, is enough for a conflict.
    EXPECT_EQ(finder.add(record(3, "b.wav", 0.75), 2, 4, first), RepeatFinder::Verdict::Conflict);
    EXPECT_EQ(first.lineNumber, 2u);
}

}  // namespace
}  // namespace vokt::eval
