// What vokt-model needs of HTTP, behind an interface: the libcurl transport
// talks to the hub, and the tests' double answers from a script, so that the
// logic of resuming and verifying is driven without a server.
#ifndef VOKT_MODEL_HTTP_TRANSPORT_H
#define VOKT_MODEL_HTTP_TRANSPORT_H

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vokt::reference::hub {

struct HttpRequest {
    enum class Method { Get, Head };
    Method method = Method::Get;
    std::string url;
    std::vector<std::string> headers;  // "Name: value"
    bool followRedirects = true;
    std::uint64_t rangeFrom = 0;  // above 0: "Range: bytes=<rangeFrom>-"
    // Longest wait for the connection, and for each next byte once connected.
    std::chrono::milliseconds timeout{10000};
};

struct HttpResponse {
    long status = 0;
    // Of the last response (after redirects), names in lower case.
    std::map<std::string, std::string> headers;
    std::string body;  // when the request had no sink
    bool stoppedBySink = false;

    // The header's value, or "" when it is absent.
    std::string header(const std::string& lowerCaseName) const;
};

// Takes the body as it arrives, with the final response's status and
// headers already in `head`; answers false to stop the transfer.
using BodySink = std::function<bool(const HttpResponse& head, std::string_view bytes)>;

// The request failed below HTTP: no connection, a timeout, TLS, a transfer
// cut short.
class TransportError : public std::runtime_error {
public:
    TransportError(const std::string& message, bool timedOut) : std::runtime_error(message), timedOut_(timedOut) {}
    bool timedOut() const noexcept { return timedOut_; }

private:
    bool timedOut_;
};

class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    // Any status is an answer; throws TransportError when there is none.
    virtual HttpResponse send(const HttpRequest& request, const BodySink& sink = {}) = 0;
};

}  // namespace vokt::reference::hub

#endif
