// HTTP over libcurl: the transport vokt-model talks to the hub with. One
// handle for the whole run, so that the requests of a fetch share their
// connection.
#ifndef VOKT_MODEL_CURL_TRANSPORT_H
#define VOKT_MODEL_CURL_TRANSPORT_H

#include <string>

#include "http_transport.h"
#include "network_settings.h"

namespace vokt::reference::hub {

class CurlTransport : public HttpTransport {
public:
    // The proxy and the CA certificates come from `settings`; the user agent
    // names the program.
    CurlTransport(const NetworkSettings& settings, std::string userAgent);
    ~CurlTransport() override;
    CurlTransport(const CurlTransport&) = delete;
    CurlTransport& operator=(const CurlTransport&) = delete;

    HttpResponse send(const HttpRequest& request, const BodySink& sink = {}) override;

private:
    NetworkSettings settings_;
    std::string userAgent_;
    void* handle_;
};

}  // namespace vokt::reference::hub

#endif
