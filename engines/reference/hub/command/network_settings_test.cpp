/*
 * Checks how networkSettingsFrom turns environment variables into settings, without reading or
 * changing the test process's own environment. A test writes its variables as a map; settingsOf
 * hands them over through a lookup and returns the settings, while refusalOf expects a Usage error
 * and returns its message. The tests share no state.
 */
#include "network_settings.h"

#include <gtest/gtest.h>

#include <map>

#include "fetch_error.h"

namespace vokt::reference::hub {
namespace {

using Environment = std::map<std::string, std::string>;

// An absent name gives null and a name set to "" gives an empty string, so a test can tell unset
// from empty. The pointers lead into the map's own strings, which outlive the call.
NetworkSettings settingsOf(const Environment& environment) {
    return networkSettingsFrom([&environment](const char* name) -> const char* {
        const auto it = environment.find(name);
        return it == environment.end() ? nullptr : it->second.c_str();
    });
}

// When the value is accepted the test fails here, and the empty string returned holds no variable
// name, so the caller's find fails as well.
std::string refusalOf(const Environment& environment) {
    try {
        settingsOf(environment);
    } catch (const FetchError& e) {
        EXPECT_EQ(e.failure(), Failure::Usage);
        return e.what();
    }
    ADD_FAILURE() << "taken";
    return {};
}

TEST(NetworkSettings, DefaultsAreThePythonClients) {
    const NetworkSettings settings = settingsOf({});
    EXPECT_EQ(settings.endpoint, "https://huggingface.co");
    EXPECT_EQ(settings.metadataTimeout, std::chrono::seconds(10));
    EXPECT_EQ(settings.downloadTimeout, std::chrono::seconds(10));
    EXPECT_FALSE(settings.offline);
    EXPECT_EQ(settings.token, "");
    EXPECT_EQ(settings.proxy, "");
}

TEST(NetworkSettings, EndpointLosesItsTrailingSlashAndMustBeHttp) {
    EXPECT_EQ(settingsOf({{"HF_ENDPOINT", "http://127.0.0.1:8080/"}}).endpoint, "http://127.0.0.1:8080");
    EXPECT_NE(refusalOf({{"HF_ENDPOINT", "ftp://mirror"}}).find("HF_ENDPOINT"), std::string::npos);
}

TEST(NetworkSettings, OfflineTakesThePythonClientsWordsForTrue) {
    for (const char* yes : {"1", "ON", "yes", "True"})
        EXPECT_TRUE(settingsOf({{"HF_HUB_OFFLINE", yes}}).offline) << yes;
    // An empty value or an unknown word such as "2" means false; it is not refused.
    for (const char* no : {"0", "", "no", "off", "2"}) EXPECT_FALSE(settingsOf({{"HF_HUB_OFFLINE", no}}).offline) << no;
}

// 1500000000 s would be 1500000000000 ms, more than a signed 32-bit count of milliseconds holds;
// such a wait is lowered to 2147483000 ms, not refused.
TEST(NetworkSettings, TimeoutsInSecondsAboveZero) {
    const NetworkSettings settings = settingsOf({{"HF_HUB_ETAG_TIMEOUT", "2.5"}, {"HF_HUB_DOWNLOAD_TIMEOUT", "300"}});
    EXPECT_EQ(settings.metadataTimeout, std::chrono::milliseconds(2500));
    EXPECT_EQ(settings.downloadTimeout, std::chrono::seconds(300));
    // Beyond what libcurl takes: its longest wait.
    EXPECT_EQ(settingsOf({{"HF_HUB_ETAG_TIMEOUT", "1500000000"}}).metadataTimeout,
              std::chrono::milliseconds(2147483000));
    // "5s" shows that the whole value must be a number. "nan" needs its own check, since a
    // comparison such as nan <= 0 is false.
    for (const char* wrong : {"0", "-1", "ten", "5s", "nan"})
        EXPECT_NE(refusalOf({{"HF_HUB_DOWNLOAD_TIMEOUT", wrong}}).find("HF_HUB_DOWNLOAD_TIMEOUT"), std::string::npos)
            << wrong;
}

struct ProxyCase {
    Environment environment;
    const char* proxy;
    const char* noProxy;
};

TEST(NetworkSettings, ProxyLowerCaseFirstThenUpperThenAll) {
    // Where HF_ENDPOINT is not set the endpoint is https, so the second case passes over
    // http_proxy and takes HTTPS_PROXY. REQUEST_METHOD is what marks a CGI script in the last
    // case.
    const ProxyCase cases[] = {
        ProxyCase{{{"https_proxy", "http://low:1"}, {"HTTPS_PROXY", "http://up:1"}}, "http://low:1", ""},
        ProxyCase{{{"HTTPS_PROXY", "http://up:1"}, {"http_proxy", "http://plain:1"}}, "http://up:1", ""},
        ProxyCase{{{"ALL_PROXY", "socks5://all:1"}, {"NO_PROXY", "localhost"}}, "socks5://all:1", "localhost"},
        ProxyCase{
            {{"all_proxy", "socks5://low:1"}, {"ALL_PROXY", "socks5://up:1"}, {"no_proxy", "a"}, {"NO_PROXY", "b"}},
            "socks5://low:1",
            "a"},
        // An http endpoint takes the http proxy, but not from a CGI request's header.
        ProxyCase{{{"HF_ENDPOINT", "http://hub"}, {"HTTP_PROXY", "http://up:1"}}, "http://up:1", ""},
        ProxyCase{{{"HF_ENDPOINT", "http://hub"}, {"HTTP_PROXY", "http://evil:1"}, {"REQUEST_METHOD", "GET"}}, "", ""}};
    for (const ProxyCase& c : cases) {
        const NetworkSettings settings = settingsOf(c.environment);
        EXPECT_EQ(settings.proxy, c.proxy);
        EXPECT_EQ(settings.noProxy, c.noProxy) << c.proxy;
    }
}

TEST(NetworkSettings, CaBundleInThePythonClientsOrder) {
    EXPECT_EQ(settingsOf({{"REQUESTS_CA_BUNDLE", "/r"}, {"CURL_CA_BUNDLE", "/c"}, {"SSL_CERT_FILE", "/s"}}).caBundle,
              "/r");
    EXPECT_EQ(settingsOf({{"CURL_CA_BUNDLE", "/c"}, {"SSL_CERT_FILE", "/s"}}).caBundle, "/c");
    // The file and the folder are separate settings: SSL_CERT_DIR does not displace the bundle.
    EXPECT_EQ(settingsOf({{"SSL_CERT_FILE", "/s"}, {"SSL_CERT_DIR", "/d"}}).caBundle, "/s");
    EXPECT_EQ(settingsOf({{"SSL_CERT_DIR", "/d"}}).caFolder, "/d");
}

}  // namespace
}  // namespace vokt::reference::hub
