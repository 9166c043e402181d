/*
 * Builds small RIFF WAVE files in memory and checks the frame counts that readWaveLength gives for
 * them. The string helpers nest: chunk() frames a body, format() fills one, and riff() wraps the
 * lot. dataHeader() writes no body, so a case can declare more bytes than it holds.
 */
#include <vokt/wave/wave_length.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>

namespace vokt::wave {
namespace {

std::string little32(std::uint32_t v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF), static_cast<char>(v >> 16 & 0xFF),
                       static_cast<char>(v >> 24 & 0xFF)};
}

// Adds no pad byte, so a caller with an odd-sized body must append one itself.
std::string chunk(const std::string& id, const std::string& body) {
    return id + little32(static_cast<std::uint32_t>(body.size())) + body;
}

// A format chunk for 16-bit PCM: `channels` channels at 16 kHz.
std::string format(int channels) {
    const int blockAlign = 2 * channels;
    // The explicit length 2 keeps the zero byte, which would otherwise end the literal. The block
    // align lands at offsets 12 and 13, where readWaveLength looks for it.
    std::string body = std::string("\x01\x00", 2) + static_cast<char>(channels) + '\0' + little32(16000) +
                       little32(static_cast<std::uint32_t>(16000 * blockAlign)) + static_cast<char>(blockAlign) + '\0' +
                       std::string("\x10\x00", 2);
    return chunk("fmt ", body);
}

std::string riff(const std::string& chunks) {
    return "RIFF" + little32(static_cast<std::uint32_t>(4 + chunks.size())) + "WAVE" + chunks;
}

std::string dataHeader(std::uint32_t size) { return "data" + little32(size); }

struct LengthCase {
    const char* name;
    std::string file;
    std::optional<std::uint64_t> declared;  // nothing: not judged
    // Not compared when `declared` is empty.
    std::uint64_t held;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LengthCase.
void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.name; }

class WaveLengthTest : public testing::TestWithParam<LengthCase> {};

TEST_P(WaveLengthTest, ComparesTheHeaderWithTheBytes) {
    const LengthCase& c = GetParam();
    std::istringstream in(c.file);
    const std::optional<WaveLength> length = readWaveLength(in, c.file.size());
    // Stops on a mismatch, so that `*c.declared` below is read only when it has a value.
    ASSERT_EQ(length.has_value(), c.declared.has_value());
    if (!length) return;
    EXPECT_EQ(length->declaredFrames, *c.declared);
    EXPECT_EQ(length->heldFrames, c.held);
    EXPECT_EQ(length->cutShort(), c.held < *c.declared);
}

// StereoCutMidFrame has 4-byte frames: 400 / 4 declares 100, and 302 / 4 holds 75, dropping 2
// bytes. In TrailingChunkAfterData 212 bytes follow the data header, but the count is capped at
// the declared 200. HeaderCutShort ends right after the format chunk's 8-byte header.
INSTANTIATE_TEST_SUITE_P(
    Wave, WaveLengthTest,
    testing::Values(
        LengthCase{"Whole", riff(format(1) + dataHeader(200) + std::string(200, 'x')), 100, 100},
        LengthCase{"CutInHalf", riff(format(1) + dataHeader(200) + std::string(100, 'x')), 100, 50},
        LengthCase{"StereoCutMidFrame", riff(format(2) + dataHeader(400) + std::string(302, 'x')), 100, 75},
        LengthCase{"NoSampleLeft", riff(format(1) + dataHeader(200)), 100, 0},
        LengthCase{"TrailingChunkAfterData",
                   riff(format(1) + dataHeader(200) + std::string(200, 'x') + chunk("LIST", "abcd")), 100, 100},
        LengthCase{
            "OddChunkBeforeFormat",
            riff(chunk("JUNK", "abc") + std::string(1, '\0') + format(1) + dataHeader(20) + std::string(20, 'x')), 10,
            10},
        LengthCase{"StreamedZeroLength", riff(format(1) + dataHeader(0) + std::string(200, 'x')), std::nullopt, 0},
        LengthCase{"StreamedUnknownLength", riff(format(1) + dataHeader(0xFFFFFFFFu) + std::string(200, 'x')),
                   std::nullopt, 0},
        LengthCase{"DataBeforeFormat", riff(dataHeader(20) + std::string(20, 'x') + format(1)), std::nullopt, 0},
        LengthCase{"HeaderCutShort", riff(format(1)).substr(0, 20), std::nullopt, 0},
        LengthCase{"NotRiff", std::string("The quick brown fox\n"), std::nullopt, 0},
        LengthCase{"Empty", std::string(), std::nullopt, 0}),
    [](const testing::TestParamInfo<LengthCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vokt::wave
