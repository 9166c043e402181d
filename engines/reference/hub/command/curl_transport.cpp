/*
 * Sends HTTP requests through one libcurl handle and turns each outcome into an HttpResponse or a
 * TransportError. send() sets the options afresh, and curl_easy_perform then calls onHeader and
 * onBody, which fill the Transfer on send's stack. Status and headers are recorded before the body
 * arrives, so a sink can judge the response before it takes a byte. The handle serves one send at
 * a time, so two threads must not use the same transport at once.
 */
#include "curl_transport.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <utility>

namespace vokt::reference::hub {
namespace {

// An answer read into memory (the hub's JSON) larger than this is no answer
// of the hub's.
constexpr std::size_t kMaxBodyInMemory = 64u << 20;

// The state of one send, which the callbacks reach through their user pointer. tooLarge and
// stoppedBySink tell apart two stops that libcurl reports alike, as CURLE_WRITE_ERROR.
struct Transfer {
    const BodySink* sink;
    HttpResponse response;
    bool tooLarge = false;
};

std::string trimmed(const std::string& text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

// Each response of a redirect chain starts with its status line; only the
// last one's headers are kept.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::string line(data, size * count);
    if (line.compare(0, 5, "HTTP/") == 0) {
        transfer->response.headers.clear();
        const std::size_t blank = line.find(' ');
        // "HTTP/1.1 206 Partial Content" gives 206: strtol starts after the first blank and stops
        // at the next.
        transfer->response.status = blank == std::string::npos ? 0 : std::strtol(line.c_str() + blank + 1, nullptr, 10);
        return size * count;
    }
    // Split at the first colon, so that a value with colons of its own, such as a URL, stays
    // whole. The empty line that ends the headers has none and is passed over.
    const std::size_t colon = line.find(':');
    if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        // Header names have no fixed case, while HttpResponse::header looks them up in lower case.
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // A header that is sent twice keeps its later value.
        transfer->response.headers[trimmed(name)] = trimmed(line.substr(colon + 1));
    }
    return size * count;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    if (transfer->sink && *transfer->sink) {
        // Taking fewer bytes than were offered makes libcurl end the transfer with an error; the
        // flag lets send() return the response all the same.
        if (!(*transfer->sink)(transfer->response, std::string_view(data, bytes))) {
            transfer->response.stoppedBySink = true;
            return 0;
        }
        return bytes;
    }
    // Tested before the append, so the body never grows past 64 << 20 = 67108864 bytes.
    if (transfer->response.body.size() + bytes > kMaxBodyInMemory) {
        transfer->tooLarge = true;
        return 0;
    }
    transfer->response.body.append(data, bytes);
    return bytes;
}

// Frees the list however send() ends. libcurl does not copy it, so it has to outlive
// curl_easy_perform.
struct HeaderList {
    curl_slist* list = nullptr;
    ~HeaderList() { curl_slist_free_all(list); }
    void add(const std::string& header) {
        // On failure the old list is left as it was and still belongs to this struct, whose
        // destructor frees it.
        curl_slist* grown = curl_slist_append(list, header.c_str());
        if (!grown) throw std::bad_alloc();
        list = grown;
    }
};

}  // namespace

CurlTransport::CurlTransport(const NetworkSettings& settings, std::string userAgent)
    : settings_(settings), userAgent_(std::move(userAgent)) {
    // A local static is initialised once per process, even with several threads; later transports
    // see the same result, a failure included.
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (initialised != CURLE_OK)
        throw TransportError(std::string("libcurl: ") + curl_easy_strerror(initialised), false);
    handle_ = curl_easy_init();
    if (!handle_) throw TransportError("libcurl could not make a handle", false);
}

CurlTransport::~CurlTransport() { curl_easy_cleanup(static_cast<CURL*>(handle_)); }

HttpResponse CurlTransport::send(const HttpRequest& request, const BodySink& sink) {
    CURL* curl = static_cast<CURL*>(handle_);
    // Reset keeps the connections open for the next request.
    curl_easy_reset(curl);
    Transfer transfer{&sink, {}};
    char errorText[CURL_ERROR_SIZE] = "";
    HeaderList headers;
    for (const std::string& header : request.headers) headers.add(header);
    // The sizes and checksums are of the bytes as stored: no compression.
    headers.add("Accept-Encoding: identity");

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for its timeouts, which would disturb a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, userAgent_.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);
    if (request.method == HttpRequest::Method::Head) curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    // libcurl sends a custom Authorization header to the first host only:
    // a redirect to a storage host does not get the token.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    // With rangeFrom 30000 libcurl sends "Range: bytes=30000-", from there to the end. At 0 no
    // Range goes out at all.
    const std::string range = std::to_string(request.rangeFrom) + "-";
    if (request.rangeFrom > 0) curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());
    // A stall, not a slow transfer, is what times out: below one byte a
    // second for the whole timeout.
    const long millis = static_cast<long>(request.timeout.count());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, millis);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // This option takes whole seconds, so the timeout is rounded up: 1500 ms gives (1500 + 999) /
    // 1000 = 2. It is at least 1, because 0 turns the stall check off.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, std::max(1L, (millis + 999) / 1000));
    curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L);
    // An empty setting is not passed on, which leaves libcurl its defaults, such as a proxy named
    // in the environment.
    if (!settings_.proxy.empty()) curl_easy_setopt(curl, CURLOPT_PROXY, settings_.proxy.c_str());
    if (!settings_.noProxy.empty()) curl_easy_setopt(curl, CURLOPT_NOPROXY, settings_.noProxy.c_str());
    if (!settings_.caBundle.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, settings_.caBundle.c_str());
    if (!settings_.caFolder.empty()) curl_easy_setopt(curl, CURLOPT_CAPATH, settings_.caFolder.c_str());
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);

    const CURLcode result = curl_easy_perform(curl);
    // A transfer that the sink stopped counts as answered. So does a 404 or a 500: libcurl reports
    // those as CURLE_OK unless told otherwise.
    if (result == CURLE_OK || (result == CURLE_WRITE_ERROR && transfer.response.stoppedBySink)) {
        long status = 0;
        // 0 means that libcurl has no status to give; the one read by onHeader then stays.
        if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status != 0)
            transfer.response.status = status;
        return std::move(transfer.response);
    }
    if (transfer.tooLarge) throw TransportError("the answer is larger than any the hub gives (over 64 MiB)", false);
    // The buffer names the details of the failure, but libcurl does not fill it for every error,
    // hence the general text as a fallback.
    std::string message = errorText[0] != '\0' ? errorText : curl_easy_strerror(result);
    while (!message.empty() && (message.back() == '\n' || message.back() == '.')) message.pop_back();
    // This code covers both limits set above, the wait for a connection and the stall.
    throw TransportError(message, result == CURLE_OPERATION_TIMEDOUT);
}

}  // namespace vokt::reference::hub
