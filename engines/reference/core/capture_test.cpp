#include <vokt/reference/capture.h>

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <vokt/reference/operation_error.h>
#include <vokt/test/scratch_folder.h>

namespace vokt::reference {
namespace {

TEST(ReferenceRecordTime, OnlyFiniteTimesUpToTenMinutes) {
    for (double bad : {0.0, -1.0, 600.001, 1e9, std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        try {
            checkRecordTime(bad);
            ADD_FAILURE() << bad << " accepted";
        } catch (const OperationError& error) {
            EXPECT_EQ(error.kind(), ErrorKind::InvalidRecordTime) << bad;
            EXPECT_NE(std::string(error.what()).find("at most 600"), std::string::npos) << error.what();
        }
    }
    for (double good : {1e-6, 0.5, 5.0, 600.0}) EXPECT_NO_THROW(checkRecordTime(good)) << good;
}

TEST(ReferenceCaptureOpenErrors, TellMissingFromBusy) {
    EXPECT_EQ(openErrorKind(-ENOENT), ErrorKind::CaptureDeviceMissing);
    EXPECT_EQ(openErrorKind(-ENODEV), ErrorKind::CaptureDeviceMissing);
    EXPECT_EQ(openErrorKind(-ENXIO), ErrorKind::CaptureDeviceMissing);
    EXPECT_EQ(openErrorKind(-EBUSY), ErrorKind::CaptureDeviceBusy);
    EXPECT_EQ(openErrorKind(-EAGAIN), ErrorKind::CaptureDeviceBusy);
    EXPECT_EQ(openErrorKind(-EIO), ErrorKind::CaptureFailed);
}

// Each case has an ALSA configuration of its own, named by ALSA_CONFIG_PATH
// while the case runs, and no one else's: its device "testmic" plays a raw
// file of the case's own as its input, so cases that run at the same time
// never read each other's input, and the machine's ALSA settings stay out.
class ReferenceCapture : public testing::Test {
protected:
    void SetUp() override {
        std::ofstream(config_) << "pcm.testmic {\n  type file\n  slave.pcm { type null }\n  file \"/dev/null\"\n"
                               << "  infile \"" << input_ << "\"\n  format \"raw\"\n}\n";
        if (const char* old = std::getenv("ALSA_CONFIG_PATH")) oldConfig_ = old;
        setenv("ALSA_CONFIG_PATH", config_.c_str(), 1);
    }
    void TearDown() override {
        // ALSA keeps the configuration it read for the whole process: the
        // next case reads its own.
        snd_config_update_free_global();
        if (oldConfig_)
            setenv("ALSA_CONFIG_PATH", oldConfig_->c_str(), 1);
        else
            unsetenv("ALSA_CONFIG_PATH");
    }

    // Makes the device's input `samples` samples of a pattern.
    std::vector<std::int16_t> writeInput(std::size_t samples) const {
        std::vector<std::int16_t> pattern(samples);
        for (std::size_t i = 0; i < samples; ++i) pattern[i] = static_cast<std::int16_t>((i * 37) % 20000 - 10000);
        std::ofstream(input_, std::ios::binary)
            .write(reinterpret_cast<const char*>(pattern.data()), static_cast<std::streamsize>(samples * 2));
        return pattern;
    }

private:
    const test::ScratchFolder scratch_;
    const std::string config_ = scratch_ / "asound.conf";
    const std::string input_ = scratch_ / "input.raw";
    std::optional<std::string> oldConfig_;
};

// The device's input ends before the recording does: what it gave comes
// first, sample for sample, and silence fills the rest.
TEST_F(ReferenceCapture, RecordsTheRequestedSamplesThroughAlsa) {
    const auto pattern = writeInput(4800);
    testing::internal::CaptureStderr();
    const Audio audio = record("testmic", 0.5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(audio.samples.size(), 8000u);
    EXPECT_EQ(std::vector<std::int16_t>(audio.samples.begin(), audio.samples.begin() + 4800), pattern);
    EXPECT_EQ(std::vector<std::int16_t>(audio.samples.begin() + 4800, audio.samples.end()),
              std::vector<std::int16_t>(3200, 0));
}

TEST_F(ReferenceCapture, RoundsTheTimeToWholeSamples) {
    writeInput(16000);
    EXPECT_EQ(record("testmic", 0.123456).samples.size(), 1975u);
    EXPECT_EQ(record("testmic", 1e-6).samples.size(), 0u);
}

TEST_F(ReferenceCapture, UnknownDeviceIsMissingAndAlsaStaysQuiet) {
    testing::internal::CaptureStderr();
    try {
        record("nosuchdevice", 1.0);
        ADD_FAILURE() << "recorded";
    } catch (const OperationError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::CaptureDeviceMissing);
        const std::string what = error.what();
        EXPECT_NE(what.find("no capture device \"nosuchdevice\""), std::string::npos) << what;
        EXPECT_NE(what.find("VOKT_REFERENCE_CAPTURE_DEVICE"), std::string::npos) << what;
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(ReferenceCapture, BadTimeFailsBeforeOpeningTheDevice) {
    try {
        record("nosuchdevice", std::nan(""));
        ADD_FAILURE() << "recorded";
    } catch (const OperationError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::InvalidRecordTime);
    }
}

}  // namespace
}  // namespace vokt::reference
