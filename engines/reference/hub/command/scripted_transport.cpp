/*
 * Stands in for a server in tests: on stores an answer under method and URL, and send records the
 * request, then runs the stored answer. serveBytes is the body of such an answer for a file,
 * feeding the sink piece by piece.
 */
#include "scripted_transport.h"

namespace vokt::reference::hub::test {

// A second answer for the same method and URL replaces the first.
void ScriptedTransport::on(const std::string& method, const std::string& url, Answer answer) {
    answers_[method + " " + url] = std::move(answer);
}

HttpResponse ScriptedTransport::send(const HttpRequest& request, const BodySink& sink) {
    // Recorded before the lookup, so requests that end in a 404 are seen too.
    requests.push_back(request);
    const std::string method = request.method == HttpRequest::Method::Head ? "HEAD" : "GET";
    const auto it = answers_.find(method + " " + request.url);
    if (it == answers_.end()) return answer(404);
    return it->second(request, sink);
}

HttpResponse serveBytes(const std::string& data, const HttpRequest& request, const BodySink& sink,
                        const Serving& serving) {
    HttpResponse head;
    std::size_t from = 0;
    if (request.rangeFrom > 0 && serving.takesRanges) {
        // A range starting at or past the end gets a 416 and the sink gets nothing.
        if (request.rangeFrom >= data.size()) return answer(416);
        from = static_cast<std::size_t>(request.rangeFrom);
        head.status = 206;
        // The last position is inclusive: 10 bytes from 4 give "bytes 4-9/10".
        head.headers["content-range"] =
            "bytes " + std::to_string(from) + "-" + std::to_string(data.size() - 1) + "/" + std::to_string(data.size());
    } else {
        head.status = 200;
    }
    std::string body = data.substr(from);
    // cutAfter counts from the start of this response, not of the file.
    const bool cut = serving.cutAfter && *serving.cutAfter < body.size();
    if (cut) body.resize(*serving.cutAfter);
    // In pieces, as a network delivers them.
    for (std::size_t at = 0; at < body.size(); at += 4096) {
        if (!sink(head, std::string_view(body).substr(at, 4096))) {
            head.stoppedBySink = true;
            return head;
        }
    }
    // Thrown after the pieces are delivered, so the caller already holds a prefix to resume from.
    if (cut) throw TransportError("transfer closed with bytes remaining to read", false);
    return head;
}

HttpResponse answer(long status, const std::string& body, const std::map<std::string, std::string>& headers) {
    HttpResponse response;
    response.status = status;
    response.body = body;
    response.headers = headers;
    return response;
}

}  // namespace vokt::reference::hub::test
