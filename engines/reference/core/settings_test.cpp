/*
 * Checks the defaults, overrides and fallbacks of Settings, with a map standing in for the
 * environment variables. Each test builds the map, turns it into Settings through one helper and
 * compares the resulting fields.
 */
#include <vokt/reference/settings.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace vokt::reference {
namespace {

Settings with(const std::map<std::string, std::string>& environment) {
    // A missing name gives a null pointer, unlike a variable set to an empty string. The pointers
    // belong to the map, which outlives this call.
    return Settings::fromLookup([&](const char* name) -> const char* {
        const auto it = environment.find(name);
        return it == environment.end() ? nullptr : it->second.c_str();
    });
}

TEST(ReferenceSettings, DefaultsAreTheHubModelAndTheDebianPackages) {
    const Settings settings = with({});
    EXPECT_EQ(settings.model, "facebook/wav2vec2-base-960h");
    EXPECT_EQ(settings.precision, "int8");
    EXPECT_EQ(settings.threads, 1);
    EXPECT_EQ(settings.dictionary, "/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict");
    EXPECT_EQ(settings.captureDevice, "default");
}

TEST(ReferenceSettings, EnvironmentOverridesAndEmptyMeansDefault) {
    const Settings settings = with(
        {{"VOKT_REFERENCE_MODEL", "/m"}, {"VOKT_REFERENCE_DICT", ""}, {"VOKT_REFERENCE_CAPTURE_DEVICE", "plughw:1,0"}});
    EXPECT_EQ(settings.model, "/m");
    EXPECT_EQ(settings.dictionary, kDefaultDictionary);
    EXPECT_EQ(settings.captureDevice, "plughw:1,0");
}

// The whole text must be a count in range: "3x" gives 1, not 3, and "100000" falls back to 1
// instead of being cut to some maximum.
TEST(ReferenceSettings, AThreadCountThatIsNoCountRunsOneThread) {
    const struct {
        const char* value;
        int threads;
    } cases[] = {{"4", 4}, {"1", 1}, {"0", 1}, {"-2", 1}, {"two", 1}, {"3x", 1}, {"100000", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(with({{"VOKT_REFERENCE_THREADS", c.value}}).threads, c.threads);
    }
    EXPECT_EQ(with({{"VOKT_REFERENCE_PRECISION", "fp32"}}).precision, "fp32");
}

}  // namespace
}  // namespace vokt::reference
