/*
 * Turns frames into bytes for the pipe and back again. encodeFrame puts a frame's fields into a
 * Writer, which sets the length in front at the end; FrameDecoder::next reads that length, waits
 * until the whole body is there, then takes the fields out through a Reader confined to it.
 * Nothing in the bytes names a field, so both sides must list the same fields in the same order
 * and widths. Bytes that do not fit raise a ProtocolError.
 */
#include "protocol.h"

#include <cstring>

#include <vokt/eval/number_text.h>

namespace vokt::eval {
namespace {

// These values travel as the first byte of each body, so parent and worker must agree on them.
enum FrameType : std::uint8_t { kHello = 1, kItem = 2, kResult = 3 };

class Writer {
public:
    void u8(std::uint8_t value) { bytes_.push_back(static_cast<char>(value)); }
    // Shifting gives the low byte first whatever the machine's own byte order: 0x80070005 goes out
    // as 05 00 07 80.
    void u32(std::uint32_t value) {
        for (int i = 0; i < 4; ++i) u8(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    void u64(std::uint64_t value) {
        for (int i = 0; i < 8; ++i) u8(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    // The bits are copied, not the value converted, so a negative zero or a NaN crosses unchanged.
    void f64(double value) {
        std::uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        u64(bits);
    }
    void str(const std::string& text) {
        u32(static_cast<std::uint32_t>(text.size()));
        bytes_ += text;
    }
    // The length counts the body without its own four bytes: a body of 10 bytes makes a frame of
    // 14.
    std::string framed() const {
        Writer length;
        length.u32(static_cast<std::uint32_t>(bytes_.size()));
        return length.bytes_ + bytes_;
    }

private:
    std::string bytes_;
};

// Walks over bytes it does not own, so they must stay in place while it reads. Its reads check
// through need() before they touch a byte.
class Reader {
public:
    Reader(const char* p, std::size_t n) : p_(p), end_(p + n) {}
    std::uint8_t u8() {
        need(1);
        return static_cast<std::uint8_t>(*p_++);
    }
    std::uint32_t u32() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(u8()) << (8 * i);
        return value;
    }
    std::uint64_t u64() {
        std::uint64_t value = 0;
        for (int i = 0; i < 8; ++i) value |= static_cast<std::uint64_t>(u8()) << (8 * i);
        return value;
    }
    double f64() {
        const std::uint64_t bits = u64();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    std::string str() {
        const std::uint32_t n = u32();
        // Checked before the string is built, so a corrupt length raises an error instead of
        // reading past the frame.
        need(n);
        std::string text(p_, n);
        p_ += n;
        return text;
    }
    void end() const {
        if (p_ != end_) throw ProtocolError("a frame has bytes left over");
    }
    std::size_t left() const { return static_cast<std::size_t>(end_ - p_); }

private:
    // Compares with the bytes that remain; adding a large n to p_ first could form a pointer
    // beyond the buffer.
    void need(std::size_t n) const {
        if (static_cast<std::size_t>(end_ - p_) < n) throw ProtocolError("a frame ends before its fields");
    }
    const char* p_;
    const char* end_;
};

// The fewest bytes a word takes: its two strings' lengths, three doubles
// and its kind.
constexpr std::size_t kLeastWordBytes = 4 + 3 * 8 + 1 + 4;

void writeWords(Writer& w, const std::vector<WordRecord>& words) {
    w.u32(static_cast<std::uint32_t>(words.size()));
    for (const WordRecord& word : words) {
        w.str(word.word);
        w.f64(word.score);
        w.f64(word.start);
        w.f64(word.end);
        w.u8(static_cast<std::uint8_t>(word.kind));
        w.str(word.heard);
    }
}

std::vector<WordRecord> readWords(Reader& r) {
    const std::uint32_t count = r.u32();
    // A count that the frame's bytes cannot hold is refused before anything
    // is set aside for it.
    if (count > r.left() / kLeastWordBytes) throw ProtocolError("a result of more words than its bytes hold");
    // The count has passed only a lower bound of 33 bytes a word. With 66 bytes left, 2 words are
    // let through and 3 refused, but words with text need more, so the reads below can still run
    // out and throw.
    std::vector<WordRecord> words(count);
    for (WordRecord& word : words) {
        word.word = r.str();
        word.score = r.f64();
        word.start = r.f64();
        word.end = r.f64();
        const std::uint8_t kind = r.u8();
        // Tested before the cast, so no value above Missing becomes a WordKind. A kind numbered
        // higher would need this bound moved.
        if (kind > static_cast<std::uint8_t>(WordKind::Missing)) throw ProtocolError("a word of unknown kind");
        word.kind = static_cast<WordKind>(kind);
        word.heard = r.str();
    }
    return words;
}

}  // namespace

std::string encodeFrame(const Frame& frame) {
    Writer w;
    // The last branch takes whatever is neither Hello nor Item; a further alternative in Frame
    // would reach its std::get and throw std::bad_variant_access.
    if (const auto* hello = std::get_if<HelloFrame>(&frame)) {
        w.u8(kHello);
        w.u8(hello->ready ? 1 : 0);
        w.str(hello->reason);
        w.str(hello->module);
        w.u8(static_cast<std::uint8_t>(hello->model.answer));
        w.str(hello->model.text);
        w.u8(static_cast<std::uint8_t>(hello->words.answer));
        w.str(hello->words.text);
    } else if (const auto* item = std::get_if<ItemFrame>(&frame)) {
        w.u8(kItem);
        w.u64(item->id);
        // Written as 0 or 1 and not as a cast, so the enum's own numbering does not reach the
        // wire.
        w.u8(item->operation == Operation::Assess ? 0 : 1);
        w.str(item->audio);
        w.str(item->text);
    } else {
        const auto& result = std::get<ResultFrame>(frame);
        w.u8(kResult);
        w.u64(result.id);
        w.u8(result.ok ? 1 : 0);
        w.f64(result.score);
        w.str(result.sentence);
        w.u32(result.hresult);
        w.str(result.description);
        w.f64(result.seconds);
        writeWords(w, result.words);
        w.str(result.wordsError);
    }
    return w.framed();
}

// An empty answer consumes nothing: the caller feeds more bytes and asks again. One feed may
// complete several frames, so call it until it comes back empty.
std::optional<Frame> FrameDecoder::next() {
    const std::size_t available = buffer_.size() - consumed_;
    if (available < 4) return std::nullopt;
    Reader lengthReader(buffer_.data() + consumed_, 4);
    const std::uint32_t length = lengthReader.u32();
    // Judged as soon as the four length bytes are in, so a bad length is refused without waiting
    // for its body. Zero is refused because a body holds at least its type byte.
    if (length == 0 || length > kMaxFrameBytes) throw ProtocolError("a frame of " + decimal(length) + " bytes");
    if (available - 4 < length) return std::nullopt;
    Reader r(buffer_.data() + consumed_ + 4, length);
    // Only the mark moves here. The Reader still points into buffer_, so the bytes themselves must
    // not be dropped until the fields are copied out and end() has passed.
    consumed_ += 4 + length;
    Frame frame;
    switch (r.u8()) {
        case kHello: {
            HelloFrame hello;
            hello.ready = r.u8() != 0;
            hello.reason = r.str();
            hello.module = r.str();
            const std::uint8_t answer = r.u8();
            if (answer > static_cast<std::uint8_t>(ModelAnswer::Failed))
                throw ProtocolError("a hello of unknown model answer");
            hello.model.answer = static_cast<ModelAnswer>(answer);
            hello.model.text = r.str();
            const std::uint8_t words = r.u8();
            if (words > static_cast<std::uint8_t>(WordScoresAnswer::Failed))
                throw ProtocolError("a hello of unknown word scores answer");
            hello.words.answer = static_cast<WordScoresAnswer>(words);
            hello.words.text = r.str();
            frame = std::move(hello);
            break;
        }
        case kItem: {
            ItemFrame item;
            item.id = r.u64();
            const std::uint8_t operation = r.u8();
            if (operation > 1) throw ProtocolError("an item of unknown operation");
            item.operation = operation == 0 ? Operation::Assess : Operation::Recog;
            item.audio = r.str();
            item.text = r.str();
            frame = std::move(item);
            break;
        }
        case kResult: {
            ResultFrame result;
            result.id = r.u64();
            result.ok = r.u8() != 0;
            result.score = r.f64();
            result.sentence = r.str();
            result.hresult = r.u32();
            result.description = r.str();
            result.seconds = r.f64();
            result.words = readWords(r);
            result.wordsError = r.str();
            frame = std::move(result);
            break;
        }
        default:
            throw ProtocolError("a frame of unknown type");
    }
    r.end();
    // Keep the buffer from growing without end over a long run.
    if (consumed_ == buffer_.size()) {
        buffer_.clear();
        consumed_ = 0;
    } else if (consumed_ > 65536) {
        // Erasing shifts the bytes that follow to the front, so it waits until more than 65536
        // used ones have gathered instead of running for each frame.
        buffer_.erase(0, consumed_);
        consumed_ = 0;
    }
    return frame;
}

}  // namespace vokt::eval
