/*
 * Compares what the bar writes, character for character where it matters, using a string stream
 * for the output and a clock that moves only when a test says so. Rates and redraws therefore do
 * not depend on the machine's speed.
 */
#include "progress_bar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace vokt::reference::hub {
namespace {

TEST(ProgressBar, ByteCountsInDecimalUnits) {
    // 999949 and 999950 lie on either side of the point where one decimal would round up to 1000.0
    // kB.
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0 B"},           {999, "999 B"},     {1000, "1.0 kB"},        {1596, "1.6 kB"},
        {999949, "999.9 kB"}, {999950, "1.0 MB"}, {377607901, "377.6 MB"}, {1200000000, "1.2 GB"}};
    for (const auto& [bytes, text] : cases) EXPECT_EQ(byteCount(bytes), text) << bytes;
}

TEST(ProgressBar, LineShowsBarBytesPercentAndRate) {
    // 132200000 / 377607901 is 0.3501: 7 of 20 cells and 35%.
    EXPECT_EQ(progressLine("model.safetensors", 132200000, 377607901, 41200000),
              "model.safetensors  [#######.............]  132.2 MB / 377.6 MB   35%  41.2 MB/s");
    EXPECT_EQ(progressLine("vocab.json", 0, 0, 0), "vocab.json  [####################]  0 B / 0 B  100%  -/s");
}

class ClockedBar : public ::testing::Test {
protected:
    // The bar keeps references to the fixture's stream and clock, so it sees each later call of
    // after.
    ProgressBar bar(bool terminal) {
        return ProgressBar(out_, terminal, [this] { return now_; });
    }
    void after(int milliseconds) { now_ += std::chrono::milliseconds(milliseconds); }

    std::ostringstream out_;
    ProgressBar::Clock::time_point now_{};
};

TEST_F(ClockedBar, OffATerminalAFewPlainLines) {
    ProgressBar progress = bar(false);
    progress.start("model.safetensors", 4000000, 0);
    // 100000 bytes every 100 ms is 1.0 MB/s, and step 10 reaches the first quarter. The 100 ms
    // before finish make it 4000000 bytes in 4.1 s, or 975.6 kB/s.
    for (int step = 1; step <= 40; ++step) {
        after(100);
        progress.advance(step * 100000u);
    }
    after(100);
    progress.finish("SHA-256 verified");
    EXPECT_EQ(out_.str(), "model.safetensors: 1.0 MB / 4.0 MB (25%), 1.0 MB/s\n"
                          "model.safetensors: 2.0 MB / 4.0 MB (50%), 1.0 MB/s\n"
                          "model.safetensors: 3.0 MB / 4.0 MB (75%), 1.0 MB/s\n"
                          "model.safetensors: 4.0 MB, SHA-256 verified (4.1 s, 975.6 kB/s)\n");
    EXPECT_EQ(out_.str().find('\r'), std::string::npos);
}

TEST_F(ClockedBar, ResumedDownloadSaysOnlyTheQuartersStillToCome) {
    ProgressBar progress = bar(false);
    // Two quarters are already there, so only 75% is reported. small.json is too small for quarter
    // lines or a time.
    progress.start("model.safetensors", 4000000, 2500000);
    after(1000);
    progress.advance(3000000);
    progress.start("small.json", 500, 0);
    progress.advance(500);
    progress.finish("verified");
    EXPECT_EQ(out_.str(), "model.safetensors: 3.0 MB / 4.0 MB (75%), 500.0 kB/s\nsmall.json: 500 B, verified\n");
}

TEST_F(ClockedBar, OnATerminalOneLineRedrawnInPlaceAtMostFiveTimesASecond) {
    ProgressBar progress = bar(true);
    progress.start("model.safetensors", 1000000, 0);
    // Steps of 50 ms: draws fall at 0, 200 and 400 ms, each with one '\r'.
    for (int step = 1; step <= 10; ++step) {
        after(50);
        progress.advance(step * 10000u);
    }
    const std::string drawn = out_.str();
    // The start, then one for each 200 ms of the 500.
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), '\r'), 3) << drawn;
    EXPECT_EQ(drawn.find('\n'), std::string::npos);
    progress.note("a note");
    progress.finish("verified");
    const std::string all = out_.str();
    EXPECT_NE(all.find("\ra note\n\rmodel.safetensors  ["), std::string::npos) << all;
    // Wiping ends in '\r', so what follows the last one is the closing line. It gives no time, as
    // only 100000 bytes came in.
    EXPECT_EQ(all.substr(all.rfind('\r') + 1), "model.safetensors: 1.0 MB, verified\n");
}

TEST_F(ClockedBar, StopEndsADrawnLineSoThatAnErrorStartsItsOwn) {
    ProgressBar progress = bar(true);
    progress.start("model.safetensors", 1000000, 0);
    progress.stop();
    EXPECT_EQ(out_.str().back(), '\n');
    std::ostringstream plain;
    ProgressBar quiet(plain, false);
    quiet.start("model.safetensors", 1000000, 0);
    quiet.stop();
    EXPECT_EQ(plain.str(), "");
}

}  // namespace
}  // namespace vokt::reference::hub
