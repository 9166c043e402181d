// What the environment says about reaching the hub, read the way the hub's
// Python client reads it, so that one set of variables serves both:
//
//   HF_ENDPOINT               the hub (default https://huggingface.co)
//   HF_TOKEN                  sent as "Authorization: Bearer ..." to the hub
//   HF_HUB_OFFLINE            1, ON, YES or TRUE (any case): no network at all
//   HF_HUB_ETAG_TIMEOUT       seconds to wait on the hub's metadata (default 10)
//   HF_HUB_DOWNLOAD_TIMEOUT   seconds to wait on a file's bytes (default 10)
//   http_proxy, https_proxy, all_proxy, no_proxy, in either case (lower case
//                             first; HTTP_PROXY not in a CGI script)
//   REQUESTS_CA_BUNDLE, CURL_CA_BUNDLE, SSL_CERT_FILE   the CA certificates
//   SSL_CERT_DIR              a folder of CA certificates
//
// A timeout is the longest wait for the connection and then for each next
// byte, not for the whole transfer: a slow download of a large file goes on
// as long as bytes keep coming.
#ifndef VOKT_MODEL_NETWORK_SETTINGS_H
#define VOKT_MODEL_NETWORK_SETTINGS_H

#include <chrono>
#include <string>

#include <vokt/reference/hub/cache_folders.h>

namespace vokt::reference::hub {

inline constexpr char kDefaultEndpoint[] = "https://huggingface.co";

struct NetworkSettings {
    std::string endpoint = kDefaultEndpoint;  // without a trailing "/"
    std::string token;                        // empty: none
    bool offline = false;
    std::chrono::milliseconds metadataTimeout{10000};
    std::chrono::milliseconds downloadTimeout{10000};
    std::string proxy;    // for the endpoint's scheme; empty: none
    std::string noProxy;  // hosts reached without the proxy
    std::string caBundle;
    std::string caFolder;
};

// Throws FetchError (Usage) naming a variable whose value makes no sense.
NetworkSettings networkSettingsFrom(const Lookup& lookup);

}  // namespace vokt::reference::hub

#endif
