/*
 * Builds the network settings from environment variables, read through a lookup function so that a
 * caller can supply its own. A variable that is not given leaves the default in place for the
 * endpoint, the offline switch aside, and for the timeouts. The endpoint is settled first because
 * its scheme decides which proxy variable is read.
 */
#include "network_settings.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "fetch_error.h"

namespace vokt::reference::hub {
namespace {

// From here on, an unset variable and one set to nothing are the same.
std::string given(const Lookup& lookup, const std::string& name) {
    const char* value = lookup(name.c_str());
    return value ? value : "";
}

std::string upper(std::string text) {
    // toupper is undefined for negative values, which a plain char can hold, hence the cast.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Case does not matter, so "True" and "on" count; any other text, "2" included, means no.
bool truthy(const std::string& value) {
    const std::string v = upper(value);
    return v == "1" || v == "ON" || v == "YES" || v == "TRUE";
}

std::chrono::milliseconds seconds(const Lookup& lookup, const char* name, std::chrono::milliseconds otherwise) {
    const std::string value = given(lookup, name);
    if (value.empty()) return otherwise;
    char* end = nullptr;
    const double number = std::strtod(value.c_str(), &end);
    // The number must fill the whole text, so "10s" is refused. strtod also reads "inf" and "nan",
    // which isfinite turns away.
    if (end != value.c_str() + value.size() || !std::isfinite(number) || number <= 0)
        throw FetchError(Failure::Usage,
                         std::string(name) + " is \"" + value + "\"; it takes a number of seconds above 0");
    // libcurl takes at most INT_MAX milliseconds; far beyond any wait.
    const double millis = std::min(std::ceil(number * 1000.0), 2147483000.0);
    // 2.5 gives 2500. The rounding is upwards, so 0.0004 becomes 1 and not a timeout of 0.
    return std::chrono::milliseconds(static_cast<long long>(millis));
}

// A proxy variable: the lower-case name first, as the Python client reads them.
std::string proxyVariable(const Lookup& lookup, const std::string& lowerName) {
    std::string value = given(lookup, lowerName);
    if (!value.empty()) return value;
    // A CGI script's HTTP_PROXY comes from the request's "Proxy:" header.
    if (lowerName == "http_proxy" && !given(lookup, "REQUEST_METHOD").empty()) return {};
    return given(lookup, upper(lowerName));
}

}  // namespace

NetworkSettings networkSettingsFrom(const Lookup& lookup) {
    NetworkSettings settings;
    std::string endpoint = given(lookup, "HF_ENDPOINT");
    if (!endpoint.empty()) {
        while (!endpoint.empty() && endpoint.back() == '/') endpoint.pop_back();
        // The slashes are gone by now, so a value of "///" is empty here and refused. The message
        // quotes the variable as it was given.
        if (endpoint.compare(0, 7, "http://") != 0 && endpoint.compare(0, 8, "https://") != 0)
            throw FetchError(Failure::Usage, "HF_ENDPOINT is \"" + given(lookup, "HF_ENDPOINT") +
                                                 "\"; it takes an http:// or https:// address");
        settings.endpoint = endpoint;
    }
    settings.token = given(lookup, "HF_TOKEN");
    settings.offline = truthy(given(lookup, "HF_HUB_OFFLINE"));
    settings.metadataTimeout = seconds(lookup, "HF_HUB_ETAG_TIMEOUT", settings.metadataTimeout);
    settings.downloadTimeout = seconds(lookup, "HF_HUB_DOWNLOAD_TIMEOUT", settings.downloadTimeout);

    const std::string scheme = settings.endpoint.substr(0, settings.endpoint.find(':'));
    settings.proxy = proxyVariable(lookup, scheme + "_proxy");
    if (settings.proxy.empty()) settings.proxy = proxyVariable(lookup, "all_proxy");
    settings.noProxy = proxyVariable(lookup, "no_proxy");

    // The first one that is not empty wins; if none is, caBundle ends up empty.
    for (const char* name : {"REQUESTS_CA_BUNDLE", "CURL_CA_BUNDLE", "SSL_CERT_FILE"}) {
        settings.caBundle = given(lookup, name);
        if (!settings.caBundle.empty()) break;
    }
    settings.caFolder = given(lookup, "SSL_CERT_DIR");
    return settings;
}

}  // namespace vokt::reference::hub
