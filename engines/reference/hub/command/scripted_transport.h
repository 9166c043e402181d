// For the tests: a transport that answers each request from the test's
// script instead of a server, and records what was asked.
#ifndef VOKT_MODEL_SCRIPTED_TRANSPORT_H
#define VOKT_MODEL_SCRIPTED_TRANSPORT_H

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "http_transport.h"

namespace vokt::reference::hub::test {

class ScriptedTransport : public HttpTransport {
public:
    using Answer = std::function<HttpResponse(const HttpRequest&, const BodySink&)>;

    // `method` is "GET" or "HEAD". A request with no answer gets a 404.
    void on(const std::string& method, const std::string& url, Answer answer);
    HttpResponse send(const HttpRequest& request, const BodySink& sink = {}) override;

    std::vector<HttpRequest> requests;

private:
    std::map<std::string, Answer> answers_;
};

struct Serving {
    bool takesRanges = true;
    std::optional<std::size_t> cutAfter;  // bytes sent before the connection drops
};

// A file's bytes as the hub sends them: 200, or 206 from the request's range.
HttpResponse serveBytes(const std::string& data, const HttpRequest& request, const BodySink& sink,
                        const Serving& serving = {});
// A response with a body and headers, read whole.
HttpResponse answer(long status, const std::string& body = {}, const std::map<std::string, std::string>& headers = {});

}  // namespace vokt::reference::hub::test

#endif
