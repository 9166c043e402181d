// The length that a RIFF WAVE file's header gives its samples, beside the
// length that the file's bytes hold. A file cut short in copying keeps its
// header, and a decoder that reads what is there takes the first part of a
// recording for the whole of it; comparing the two finds such a file before
// it is scored.
#ifndef VOKT_WAVE_WAVE_LENGTH_H
#define VOKT_WAVE_WAVE_LENGTH_H

#include <cstdint>
#include <istream>
#include <optional>

namespace vokt::wave {

struct WaveLength {
    std::uint64_t declaredFrames = 0;  // samples per channel, by the data chunk's header
    std::uint64_t heldFrames = 0;      // samples per channel that the file's bytes hold

    bool cutShort() const noexcept { return heldFrames < declaredFrames; }
};

namespace detail {

inline bool readBytes(std::istream& in, unsigned char* out, std::streamsize count) {
    in.read(reinterpret_cast<char*>(out), count);
    return in.gcount() == count;
}

inline std::uint32_t little32(const unsigned char* p) noexcept {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

inline bool isId(const unsigned char* p, const char (&id)[5]) noexcept {
    return p[0] == id[0] && p[1] == id[1] && p[2] == id[2] && p[3] == id[3];
}

}  // namespace detail

// Reads the chunks of the RIFF WAVE file in `in`, `fileSize` bytes long, up
// to its data chunk. Gives nothing for what it cannot judge, which is left to
// the decoder: not a RIFF WAVE file (RF64, AIFF, text), no format chunk
// before the data, or a data length of 0 or 0xFFFFFFFF, which a program
// writing to a pipe leaves in a header that it cannot go back to.
inline std::optional<WaveLength> readWaveLength(std::istream& in, std::uint64_t fileSize) {
    using detail::isId;
    using detail::little32;
    unsigned char riff[12];
    if (!detail::readBytes(in, riff, 12) || !isId(riff, "RIFF") || !isId(riff + 8, "WAVE")) return std::nullopt;
    std::uint64_t offset = 12;
    std::uint32_t blockAlign = 0;
    for (;;) {
        unsigned char chunk[8];
        if (!detail::readBytes(in, chunk, 8)) return std::nullopt;
        offset += 8;
        const std::uint32_t size = little32(chunk + 4);
        if (isId(chunk, "data")) {
            if (blockAlign == 0 || size == 0 || size == 0xFFFFFFFFu) return std::nullopt;
            const std::uint64_t held = fileSize > offset ? fileSize - offset : 0;
            WaveLength length;
            length.declaredFrames = size / blockAlign;
            length.heldFrames = (held < size ? held : size) / blockAlign;
            return length;
        }
        std::uint32_t consumed = 0;
        if (isId(chunk, "fmt ")) {
            unsigned char format[16];
            if (size < 16 || !detail::readBytes(in, format, 16)) return std::nullopt;
            blockAlign = static_cast<std::uint32_t>(format[12]) | static_cast<std::uint32_t>(format[13]) << 8;
            consumed = 16;
        }
        // Chunks are padded to an even length.
        const std::uint64_t skip = static_cast<std::uint64_t>(size) + (size & 1u);
        if (offset + skip > fileSize) return std::nullopt;
        in.seekg(static_cast<std::streamoff>(skip - consumed), std::ios::cur);
        if (!in) return std::nullopt;
        offset += skip;
    }
}

}  // namespace vokt::wave

#endif
