/*
 * Checks Settings::fromLookup against a map standing in for the environment, so the results do not
 * depend on the variables of the machine running the tests.
 */
#include <vokt/reference/settings.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace vokt::reference {
namespace {

Settings with(const std::map<std::string, std::string>& environment) {
    return Settings::fromLookup([&](const char* name) -> const char* {
        const auto it = environment.find(name);
        // The pointer leads into the caller's map, which outlives the lookup; copying the string
        // here would leave it dangling.
        return it == environment.end() ? nullptr : it->second.c_str();
    });
}

TEST(ReferenceSettings, DefaultsAreTheDebianPackages) {
    const Settings settings = with({});
    EXPECT_EQ(settings.model, "/usr/share/pocketsphinx/model/en-us/en-us");
    EXPECT_EQ(settings.dictionary, "/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict");
    EXPECT_EQ(settings.captureDevice, "default");
}

TEST(ReferenceSettings, EnvironmentOverridesAndEmptyMeansDefault) {
    // The dictionary is present but empty, which must act like an absent variable.
    const Settings settings = with(
        {{"VOKT_REFERENCE_MODEL", "/m"}, {"VOKT_REFERENCE_DICT", ""}, {"VOKT_REFERENCE_CAPTURE_DEVICE", "plughw:1,0"}});
    EXPECT_EQ(settings.model, "/m");
    EXPECT_EQ(settings.dictionary, kDefaultDictionary);
    EXPECT_EQ(settings.captureDevice, "plughw:1,0");
}

}  // namespace
}  // namespace vokt::reference
