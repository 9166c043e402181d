/*
 * Checks the frame coding in both directions. Frames are encoded, fed to a FrameDecoder and
 * compared field by field; then bytes built by hand, or altered after encoding, must raise a
 * ProtocolError. The literals and offsets follow the layout that encodeFrame writes, so a change
 * to a field's place or width means counting them again. Each case decodes with a decoder of its
 * own, so no leftover bytes pass from one to the next.
 */
#include "protocol.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vokt::eval {
namespace {

// Chunks of one and three bytes split length prefixes and fields across feeds, while the whole
// stream in one chunk puts four frames into a single feed, which the inner loop has to drain.
TEST(Protocol, FramesComeBackWholeHoweverTheBytesArrive) {
    ItemFrame item;
    // Eight different bytes, so that a swapped order or a lost half would show.
    item.id = 0x0102030405060708ull;
    item.operation = Operation::Recog;
    // The size is given because a plain literal would end at the zero byte after the first letter.
    // It proves that strings cross by length and not by terminator.
    item.audio = std::string("a\0b.wav", 7);
    item.text = "list.txt";
    ResultFrame result;
    result.id = 7;
    result.ok = false;
    result.score = -0.0;
    result.sentence = "";
    result.hresult = 0x80070005u;
    result.description = std::string(70000, 'd');  // longer than one read
    result.seconds = 0.25;
    const std::string stream =
        encodeFrame(HelloFrame{false, "no engine", "", {}, {}}) +
        encodeFrame(
            HelloFrame{true, "", "/opt/e ngine.so", {ModelAnswer::Described, "model \xC3\xA9 at commit 0a1b"}, {}}) +
        encodeFrame(item) + encodeFrame(result);
    for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, stream.size()}) {
        FrameDecoder decoder;
        std::vector<Frame> frames;
        for (std::size_t at = 0; at < stream.size(); at += chunk) {
            // The last chunk is cut to what remains, since the stream's size need not be a
            // multiple of three.
            decoder.feed(stream.data() + at, std::min(chunk, stream.size() - at));
            while (std::optional<Frame> frame = decoder.next()) frames.push_back(std::move(*frame));
        }
        EXPECT_FALSE(decoder.partial());
        ASSERT_EQ(frames.size(), 4u) << chunk;
        const auto& hello = std::get<HelloFrame>(frames[0]);
        EXPECT_FALSE(hello.ready);
        EXPECT_EQ(hello.reason, "no engine");
        EXPECT_EQ(hello.model.answer, ModelAnswer::NotOffered);
        const auto& ready = std::get<HelloFrame>(frames[1]);
        EXPECT_TRUE(ready.ready);
        EXPECT_EQ(ready.module, "/opt/e ngine.so");
        EXPECT_EQ(ready.model.answer, ModelAnswer::Described);
        EXPECT_EQ(ready.model.text, "model \xC3\xA9 at commit 0a1b");
        const auto& gotItem = std::get<ItemFrame>(frames[2]);
        EXPECT_EQ(gotItem.id, item.id);
        EXPECT_EQ(gotItem.operation, Operation::Recog);
        EXPECT_EQ(gotItem.audio, item.audio);
        EXPECT_EQ(gotItem.text, item.text);
        const auto& gotResult = std::get<ResultFrame>(frames[3]);
        EXPECT_EQ(gotResult.id, 7u);
        EXPECT_FALSE(gotResult.ok);
        // Minus zero compares equal to zero, so EXPECT_EQ could not tell whether the sign
        // survived.
        EXPECT_TRUE(std::signbit(gotResult.score));
        EXPECT_EQ(gotResult.hresult, 0x80070005u);
        EXPECT_EQ(gotResult.description, result.description);
        EXPECT_EQ(gotResult.seconds, 0.25);
    }
}

// Each answer the engine can give about its model crosses as it was given.
TEST(Protocol, AHelloCarriesEachAnswerAboutTheModel) {
    const ModelDescription answers[] = {
        {ModelAnswer::NotOffered, ""},
        {ModelAnswer::Described, "PocketSphinx en-us at /usr/share/x, dictionary /usr/share/y"},
        {ModelAnswer::Failed, "Describe failed with 0x80070003: the model folder \"/m\" does not exist"},
    };
    for (const ModelDescription& sent : answers) {
        // The text is sent whatever the answer is, as an empty string for NotOffered, so the
        // fields after it keep their order in all three cases.
        const std::string bytes = encodeFrame(HelloFrame{true, "", "/e.so", sent, {}});
        FrameDecoder decoder;
        decoder.feed(bytes.data(), bytes.size());
        const std::optional<Frame> frame = decoder.next();
        ASSERT_TRUE(frame);
        const auto& hello = std::get<HelloFrame>(*frame);
        EXPECT_EQ(hello.model.answer, sent.answer) << sent.text;
        EXPECT_EQ(hello.model.text, sent.text);
        EXPECT_EQ(hello.module, "/e.so");
    }
}

TEST(Protocol, BytesThatAreNoFrameAreRefused) {
    const std::string good = encodeFrame(HelloFrame{true, "", "", {}, {}});
    // Each string is a little-endian length and then the body, with its size given because of the
    // zero bytes. Apart from the first two, the length matches the bytes present, so the decoder
    // reads the fields instead of waiting. For the unknown model answer the body is type 1, ready
    // 1, two empty strings of 4 bytes each, the answer 3 and an empty text: 1 + 1 + 4 + 4 + 1 + 4
    // = 15, or 0x0F, and 19 with the prefix.
    const struct {
        std::string bytes;
        const char* label;
    } cases[] = {
        {std::string("\0\0\0\0", 4), "an empty frame"},
        {std::string("\xFF\xFF\xFF\x7F", 4), "a gigantic length"},
        {std::string("\x01\0\0\0\x09", 5), "an unknown type"},
        {std::string("\x02\0\0\0\x01\x01", 6), "a hello without its reason"},
        {std::string("\x06\0\0\0\x01\x01\0\0\0\0", 10), "a hello without its module"},
        {std::string("\x0A\0\0\0\x01\x01\0\0\0\0\0\0\0\0", 14), "a hello without its model"},
        {std::string("\x0B\0\0\0\x01\x01\0\0\0\0\0\0\0\0\x01", 15), "a hello without its model's text"},
        {std::string("\x0F\0\0\0\x01\x01\0\0\0\0\0\0\0\0\x03\0\0\0\0", 19), "a hello of unknown model answer"},
        {std::string("\x0F\0\0\0\x01\x01\0\0\0\0\0\0\0\0\x01\0\0\0\0", 19), "a hello without its word scores"},
        {std::string("\x14\0\0\0\x01\x01\0\0\0\0\0\0\0\0\x01\0\0\0\0\x03\0\0\0\0", 24),
         "a hello of unknown word scores answer"},
        {std::string("\x15\0\0\0\x01\x01\0\0\0\0\0\0\0\0\x01\0\0\0\0\x01\0\0\0\0\x00", 25),
         "a hello with bytes left over"},
        {std::string("\x0F\0\0\0\x02\0\0\0\0\0\0\0\0\x05\0\0\0\0\0", 19), "an item of unknown operation"},
    };
    for (const auto& c : cases) {
        FrameDecoder decoder;
        decoder.feed(c.bytes.data(), c.bytes.size());
        EXPECT_THROW(decoder.next(), ProtocolError) << c.label;
    }
    FrameDecoder cut;
    // The prefix promises one byte more than is fed. That is an unfinished frame and not a wrong
    // one, so next() returns empty and does not throw.
    cut.feed(good.data(), good.size() - 1);
    EXPECT_FALSE(cut.next());
    EXPECT_TRUE(cut.partial()) << "a frame cut off is waited for, and seen as begun";
}

// The test of refused words counts its offsets from this result: it needs three words, a first
// word of five bytes with kind Good, and an empty sentence and description. Change these and the
// offsets there must follow.
ResultFrame assessResult() {
    ResultFrame result;
    result.id = 9;
    result.ok = true;
    result.score = 61.5;
    result.seconds = 0.5;
    result.words = {{"Hello", 87.5, 0.12, 0.48, WordKind::Good, ""},
                    {"w\xC3\xB6rld", 20, 0.5, 0.9, WordKind::Mispronounced, "ward"},
                    {"again", 0, 0.9, 0.9, WordKind::Missing, ""}};
    return result;
}

// Empty when the bytes stop short of a whole frame; a ProtocolError passes through to the caller.
std::optional<Frame> decodeOne(const std::string& bytes) {
    FrameDecoder decoder;
    decoder.feed(bytes.data(), bytes.size());
    return decoder.next();
}

// A result's words, each field as the worker read it, and why there are
// none when the engine's were faulty; and a hello's answer about words.
TEST(Protocol, AResultCarriesItsWordsAndAHelloWhetherTheEngineGivesThem) {
    // Still ok and scored: the words and the reason for their absence are separate fields, and
    // losing the words does not fail the item.
    ResultFrame faulty = assessResult();
    faulty.words.clear();
    faulty.wordsError = "word 2's score 140 is outside 0 to 100";
    for (const ResultFrame& sent : {assessResult(), faulty}) {
        const std::optional<Frame> frame = decodeOne(encodeFrame(sent));
        ASSERT_TRUE(frame);
        const auto& got = std::get<ResultFrame>(*frame);
        EXPECT_EQ(got.score, sent.score);
        EXPECT_EQ(got.wordsError, sent.wordsError);
        // Stops the test on a mismatch, because the loop below indexes both lists by the size of
        // the one sent.
        ASSERT_EQ(got.words.size(), sent.words.size());
        for (std::size_t i = 0; i < sent.words.size(); ++i) {
            EXPECT_EQ(got.words[i].word, sent.words[i].word);
            EXPECT_EQ(got.words[i].score, sent.words[i].score);
            EXPECT_EQ(got.words[i].start, sent.words[i].start);
            EXPECT_EQ(got.words[i].end, sent.words[i].end);
            EXPECT_EQ(got.words[i].kind, sent.words[i].kind);
            EXPECT_EQ(got.words[i].heard, sent.words[i].heard);
        }
    }
    const WordScoresOffer offers[] = {
        {WordScoresAnswer::NotOffered, ""},
        {WordScoresAnswer::Offered, ""},
        {WordScoresAnswer::Failed, "QueryInterface for IWordScores failed with 0x80004005"},
    };
    for (const WordScoresOffer& sent : offers) {
        const HelloFrame hello{true, "", "/e.so", {}, sent};
        const std::optional<Frame> frame = decodeOne(encodeFrame(hello));
        ASSERT_TRUE(frame);
        EXPECT_EQ(std::get<HelloFrame>(*frame).words.answer, sent.answer) << sent.text;
        EXPECT_EQ(std::get<HelloFrame>(*frame).words.text, sent.text);
    }
}

TEST(Protocol, AResultWhoseWordsAreNoWordsIsRefused) {
    const std::string good = encodeFrame(assessResult());
    // The result's fixed fields, then the count of words.
    const std::size_t count = 4 + 1 + 8 + 1 + 8 + 4 + 4 + 4 + 8;
    // The sum is 42: length prefix, type, id, ok, score, sentence length, hresult, description
    // length and seconds. Should the layout move, this check stops the test before it alters the
    // wrong byte.
    ASSERT_EQ(good[count], '\x03');
    // Past the count come the first word's length, the five bytes of "Hello" and three doubles: 42
    // + 4 + 4 + 5 + 24 = 79.
    const std::size_t firstKind = count + 4 + 4 + 5 + 3 * 8;
    ASSERT_EQ(good[firstKind], '\0');
    const auto changed = [&good](std::size_t at, char value) {
        std::string bytes = good;
        bytes[at] = value;
        return bytes;
    };
    // Both count cases fall to the check in readWords. After the count, 123 bytes remain, room for
    // at most 123 / 33 = 3 words, so 4 is already too many. The last case cuts off the four length
    // bytes of the empty wordsError.
    const struct {
        std::string bytes;
        const char* label;
    } cases[] = {
        {changed(count, '\x04'), "one word more than sent"},
        {changed(count + 3, '\x7F'), "a count beyond what the frame holds"},
        {changed(firstKind, '\x03'), "a word of unknown kind"},
        {good.substr(0, good.size() - 4), "a result without its words' error"},
    };
    for (const auto& c : cases) {
        std::string bytes = c.bytes;
        // The frame's length as the bytes now are.
        const std::uint32_t length = static_cast<std::uint32_t>(bytes.size() - 4);
        // Needed for the shortened case: with the old length the decoder would wait for the four
        // missing bytes and return empty instead of throwing.
        for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(length >> (8 * i));
        EXPECT_THROW(decodeOne(bytes), ProtocolError) << c.label;
    }
}

}  // namespace
}  // namespace vokt::eval
