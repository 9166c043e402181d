#include <vokt/reference/pocketsphinx/alignment_fit.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vokt::reference::pocketsphinx {
namespace {

const DurationPrice kPrice = [] {
    DurationPrice price{};
    price.shortestPhone = 6;
    price.natsPerFrame = 20.0;
    return price;
}();

Segment phone(int word, int first, int frames, double acoustic) {
    return {"AH", first, first + frames - 1, acoustic, word};
}

Segment silence(int first, int frames) { return {"<sil>", first, first + frames - 1, -2.0 * frames}; }

// Twelve frames of a short word said at its pace, against a longer word
// that fits them 30 nats better with three of its phones squeezed to the
// least: the short word fits better once squeezing is priced, by 90 nats
// (3 + 2 + 1 frames short of six, 20 each, less the 30).
TEST(AlignmentFit, SqueezedPhonesCostWhatTheyLackOfAPhonesLeastLength) {
    const std::vector<Segment> shortWord = {silence(0, 10), phone(0, 10, 6, -60), phone(0, 16, 6, -60),
                                            silence(22, 10)};
    const std::vector<Segment> longWord = {silence(0, 10), phone(0, 10, 3, -25), phone(0, 13, 4, -30),
                                           phone(0, 17, 5, -35), silence(22, 10)};
    EXPECT_DOUBLE_EQ(alignmentFit(shortWord, kPrice), -40 - 120);
    EXPECT_DOUBLE_EQ(alignmentFit(longWord, kPrice), -40 - 90 - 20 * (3 + 2 + 1));
    EXPECT_GT(alignmentFit(shortWord, kPrice) - alignmentFit(longWord, kPrice), 0);
}

// A pause of a frame or two is a pause, not a squeezed phone.
TEST(AlignmentFit, ShortSilencesAreNotPriced) {
    EXPECT_DOUBLE_EQ(alignmentFit({silence(0, 1), phone(0, 1, 8, -40), silence(9, 2)}, kPrice), -2 - 40 - 4);
}

TEST(AlignmentFit, OneWordApartIsOneWordInTheSamePlace) {
    using Words = std::vector<std::string>;
    const struct {
        Words a, b;
        bool apart;
    } cases[] = {
        {{"we", "call", "it", "bear"}, {"we", "call", "slow", "bear"}, true},
        {{"we", "call", "it", "bear"}, {"we", "call", "it", "bear"}, false},
        {{"we", "call", "it", "bear"}, {"he", "call", "slow", "bear"}, false},
        {{"we", "call", "it", "bear"}, {"we", "call", "bear"}, false},
        {{"we", "call", "it", "bear"}, {"call", "it", "bear", "we"}, false},
        {{"step"}, {"stop"}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(oneWordApart(c.a, c.b), c.apart)
            << ::testing::PrintToString(c.a) << " / " << ::testing::PrintToString(c.b);
}

}  // namespace
}  // namespace vokt::reference::pocketsphinx
