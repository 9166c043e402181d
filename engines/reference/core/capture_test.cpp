#include "capture.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <fstream>
#include <limits>
#include <vector>

#include "engine_error.h"

// The build writes an ALSA configuration (ALSA_CONFIG_PATH in the tests'
// environment) whose device "testmic" plays this raw file as its input.
#ifndef VOKT_TEST_CAPTURE_RAW
#error "VOKT_TEST_CAPTURE_RAW names the raw file behind the test capture device"
#endif

namespace vokt::reference {
namespace {

TEST(ReferenceRecordTime, OnlyFiniteTimesUpToTenMinutes) {
    for (double bad : {0.0, -1.0, 600.001, 1e9, std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        try {
            checkRecordTime(bad);
            ADD_FAILURE() << bad << " accepted";
        } catch (const EngineError& error) {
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

std::vector<std::int16_t> writeRaw(std::size_t samples) {
    std::vector<std::int16_t> pattern(samples);
    for (std::size_t i = 0; i < samples; ++i) pattern[i] = static_cast<std::int16_t>((i * 37) % 20000 - 10000);
    std::ofstream(VOKT_TEST_CAPTURE_RAW, std::ios::binary)
        .write(reinterpret_cast<const char*>(pattern.data()), static_cast<std::streamsize>(samples * 2));
    return pattern;
}

// The device's input ends before the recording does: what it gave comes
// first, sample for sample, and silence fills the rest.
TEST(ReferenceCapture, RecordsTheRequestedSamplesThroughAlsa) {
    const auto pattern = writeRaw(4800);
    testing::internal::CaptureStderr();
    const Audio audio = record("testmic", 0.5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(audio.samples.size(), 8000u);
    EXPECT_EQ(std::vector<std::int16_t>(audio.samples.begin(), audio.samples.begin() + 4800), pattern);
    EXPECT_EQ(std::vector<std::int16_t>(audio.samples.begin() + 4800, audio.samples.end()),
              std::vector<std::int16_t>(3200, 0));
}

TEST(ReferenceCapture, RoundsTheTimeToWholeSamples) {
    writeRaw(16000);
    EXPECT_EQ(record("testmic", 0.123456).samples.size(), 1975u);
    EXPECT_EQ(record("testmic", 1e-6).samples.size(), 0u);
}

TEST(ReferenceCapture, UnknownDeviceIsMissingAndAlsaStaysQuiet) {
    testing::internal::CaptureStderr();
    try {
        record("nosuchdevice", 1.0);
        ADD_FAILURE() << "recorded";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::CaptureDeviceMissing);
        const std::string what = error.what();
        EXPECT_NE(what.find("no capture device \"nosuchdevice\""), std::string::npos) << what;
        EXPECT_NE(what.find("VOKT_REFERENCE_CAPTURE_DEVICE"), std::string::npos) << what;
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(ReferenceCapture, BadTimeFailsBeforeOpeningTheDevice) {
    try {
        record("nosuchdevice", std::nan(""));
        ADD_FAILURE() << "recorded";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::InvalidRecordTime);
    }
}

}  // namespace
}  // namespace vokt::reference
