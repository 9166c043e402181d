#include "protocol.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vokt::eval {
namespace {

TEST(Protocol, FramesComeBackWholeHoweverTheBytesArrive) {
    ItemFrame item;
    item.id = 0x0102030405060708ull;
    item.operation = Operation::Recog;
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
        encodeFrame(HelloFrame{false, "no engine", "", {}}) +
        encodeFrame(
            HelloFrame{true, "", "/opt/e ngine.so", {ModelAnswer::Described, "model \xC3\xA9 at commit 0a1b"}}) +
        encodeFrame(item) + encodeFrame(result);
    for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, stream.size()}) {
        FrameDecoder decoder;
        std::vector<Frame> frames;
        for (std::size_t at = 0; at < stream.size(); at += chunk) {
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
        const std::string bytes = encodeFrame(HelloFrame{true, "", "/e.so", sent});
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
    const std::string good = encodeFrame(HelloFrame{true, "", "", {}});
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
        {std::string("\x10\0\0\0\x01\x01\0\0\0\0\0\0\0\0\x01\0\0\0\0\x00", 20), "a hello with bytes left over"},
        {std::string("\x0F\0\0\0\x02\0\0\0\0\0\0\0\0\x05\0\0\0\0\0", 19), "an item of unknown operation"},
    };
    for (const auto& c : cases) {
        FrameDecoder decoder;
        decoder.feed(c.bytes.data(), c.bytes.size());
        EXPECT_THROW(decoder.next(), ProtocolError) << c.label;
    }
    FrameDecoder cut;
    cut.feed(good.data(), good.size() - 1);
    EXPECT_FALSE(cut.next());
    EXPECT_TRUE(cut.partial()) << "a frame cut off is waited for, and seen as begun";
}

}  // namespace
}  // namespace vokt::eval
