/*
 * Builds the hub's URLs and requests, sends them through the transport and turns each answer into
 * a plain struct or a FetchError. The free parsers work on text alone, so they can be run on
 * literal answers without a transport. revision and tree go through fetched, which takes only a
 * 2xx status, while metadata sends its own HEAD request because a redirect is a good answer there.
 * tree, metadata and fileRequest put the commit into the URL as it stands, so it should be one
 * that has passed the check in parseRevisionInfo.
 */
#include "hub_api.h"

#include <nlohmann/json.hpp>

#include <cctype>

#include <vokt/reference/hub/model_name.h>

namespace vokt::reference::hub {
namespace {

using Json = nlohmann::json;

// Bounds the loop in tree, so that "next" links leading back to one another cannot keep it going
// for ever. The message thrown there spells out 1000 and has to change with this value.
constexpr int kMaxTreePages = 1000;
constexpr int kMaxRelativeRedirects = 5;

FetchError garbled(const std::string& what, const std::string& why) {
    return FetchError(Failure::Network, "the hub's answer to " + what + " is not one the hub gives: " + why);
}

// A body that is no JSON at all, such as an HTML page, becomes a network failure here and keeps
// the JSON library's own explanation.
Json parsed(const std::string& text, const std::string& what) {
    try {
        return Json::parse(text);
    } catch (const Json::exception& e) {
        throw garbled(what, std::string("not JSON (") + e.what() + ")");
    }
}

bool hexadecimal(const std::string& text, std::size_t length) {
    if (text.size() != length) return false;
    for (const char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string lowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The hub says why in a header, or in a JSON body {"error": "..."}.
std::string reasonOf(const HttpResponse& response) {
    std::string reason = response.header("x-error-message");
    // The header wins over the body. A body of 4096 bytes or more is not parsed, so a long error
    // page never ends up in the message.
    if (reason.empty() && !response.body.empty() && response.body.size() < 4096) {
        // With exceptions turned off, bad JSON gives a discarded value that is no object, so the
        // reason stays empty and the refusal itself is still reported.
        const Json body = Json::parse(response.body, nullptr, false);
        if (body.is_object() && body.contains("error") && body["error"].is_string())
            reason = body["error"].get<std::string>();
    }
    return reason;
}

std::uint64_t sizeOf(const Json& value, const std::string& what) {
    // A negative or fractional number fails this test as well as a string does: -1 is held as a
    // signed integer and 1.5 as a float.
    if (!value.is_number_unsigned()) throw garbled(what, "a file's size is not a number");
    return value.get<std::uint64_t>();
}

}  // namespace

// The handler around the whole body catches type errors that the checks let through; the
// FetchErrors thrown inside pass it unchanged. The local `what` is out of scope there, so its text
// is repeated.
RevisionInfo parseRevisionInfo(const std::string& json) try {
    const std::string what = "the question for the revision";
    const Json answer = parsed(json, what);
    if (!answer.is_object()) throw garbled(what, "not an object");
    RevisionInfo info;
    // Operator [] on a const Json must not be given a missing key, so contains has to be tested
    // first, here and in the checks below.
    if (!answer.contains("sha") || !answer["sha"].is_string()) throw garbled(what, "it names no commit (\"sha\")");
    info.commit = lowerCase(answer["sha"].get<std::string>());
    // The hash is checked after lowering its case and before anyone can put it into a URL: a "sha"
    // of "../../etc" stops here.
    if (!isCommitHash(info.commit)) throw garbled(what, "the commit \"" + info.commit + "\" is not a commit's name");
    // A missing list is accepted and leaves info.files empty, but one malformed entry rejects the
    // whole answer.
    if (answer.contains("siblings")) {
        if (!answer["siblings"].is_array()) throw garbled(what, "\"siblings\" is not a list");
        for (const Json& sibling : answer["siblings"]) {
            if (!sibling.is_object() || !sibling.contains("rfilename") || !sibling["rfilename"].is_string())
                throw garbled(what, "a file of \"siblings\" has no name (\"rfilename\")");
            info.files.push_back(sibling["rfilename"].get<std::string>());
        }
    }
    return info;
} catch (const Json::exception& e) {
    throw garbled("the question for the revision", e.what());
}

std::vector<RepoFile> parseTree(const std::string& json) try {
    const std::string what = "the question for the files";
    const Json answer = parsed(json, what);
    if (!answer.is_array()) throw garbled(what, "not a list");
    std::vector<RepoFile> files;
    for (const Json& entry : answer) {
        if (!entry.is_object() || !entry.contains("path") || !entry["path"].is_string())
            throw garbled(what, "an entry has no path");
        // An entry without a type counts as a file. A type that is no string makes value() throw,
        // which the handler below turns into a network failure.
        if (entry.value("type", std::string("file")) != "file") continue;
        RepoFile file;
        file.path = entry["path"].get<std::string>();
        if (!entry.contains("size")) throw garbled(what, file.path + " has no size");
        file.size = sizeOf(entry["size"], what);
        if (entry.contains("oid") && entry["oid"].is_string())
            file.gitObject = lowerCase(entry["oid"].get<std::string>());
        if (entry.contains("lfs") && entry["lfs"].is_object()) {
            const Json& lfs = entry["lfs"];
            // The digest is required once "lfs" is an object: without it the entry would look like
            // a file kept in Git, whose sha256 is empty.
            if (!lfs.contains("oid") || !lfs["oid"].is_string() || !hexadecimal(lfs["oid"].get<std::string>(), 64))
                throw garbled(what, file.path + " is a large file without a SHA-256 (\"lfs.oid\")");
            file.sha256 = lowerCase(lfs["oid"].get<std::string>());
            if (lfs.contains("size")) file.size = sizeOf(lfs["size"], what);
            // The outer oid of a large file names its small Git pointer, not its content, so it is
            // dropped and only the SHA-256 remains.
            file.gitObject.clear();
        }
        files.push_back(std::move(file));
    }
    return files;
} catch (const Json::exception& e) {
    throw garbled("the question for the files", e.what());
}

std::string nextPageLink(const std::string& linkHeader) {
    // <https://...?cursor=...>; rel="next", <...>; rel="prev"
    std::size_t start = 0;
    while (start < linkHeader.size()) {
        std::size_t end = linkHeader.find(',', start);
        if (end == std::string::npos) end = linkHeader.size();
        const std::string part = linkHeader.substr(start, end - start);
        const std::size_t open = part.find('<'), close = part.find('>');
        // The search for rel starts at the closing bracket, so the same text inside the address
        // does not count.
        if (open != std::string::npos && close != std::string::npos && close > open &&
            part.find("rel=\"next\"", close) != std::string::npos)
            return part.substr(open + 1, close - open - 1);
        start = end + 1;
    }
    return {};
}

// W/"abc-1" loses its prefix, then its quotes, and becomes abc-1. The order matters, since the
// quotes are looked for at the very ends of the text.
std::string blobName(const std::string& etag) {
    std::string name = etag;
    if (name.compare(0, 2, "W/") == 0) name.erase(0, 2);
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
    // Refusing a leading dot rules out "." and ".." as well as hidden names; the loop below rules
    // out slashes, so the name cannot lead to another folder.
    bool usable = !name.empty() && name.size() <= 128 && name.front() != '.';
    for (const char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') usable = false;
    if (!usable) throw garbled("the question for a file", "the ETag \"" + etag + "\" cannot name a file");
    return name;
}

std::string urlEncoded(const std::string& text, bool keepSlashes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : text) {
        // A plain char may be negative for bytes above 127, which std::isalnum does not accept and
        // which would give a wrong index into digits.
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~' || (keepSlashes && c == '/')) {
            encoded += c;
        } else {
            encoded += '%';
            // High half first, then low: a space is 0x20, so the digits are 2 and 0 and the result
            // is %20.
            encoded += digits[byte >> 4];
            encoded += digits[byte & 15];
        }
    }
    return encoded;
}

// The transport is kept by reference and must outlive this object; the settings are copied, so
// later changes to the caller's do not reach it.
HubApi::HubApi(HttpTransport& transport, const NetworkSettings& settings)
    : transport_(transport), settings_(settings) {}

HttpRequest HubApi::request(const std::string& url, bool download) const {
    HttpRequest request;
    request.url = url;
    request.timeout = download ? settings_.downloadTimeout : settings_.metadataTimeout;
    if (!settings_.token.empty()) request.headers.push_back("Authorization: Bearer " + settings_.token);
    return request;
}

FetchError HubApi::refusal(const HttpResponse& response, const std::string& what, const std::string& repo) {
    const std::string reason = reasonOf(response);
    const std::string status = "HTTP " + std::to_string(response.status) + (reason.empty() ? "" : ": " + reason);
    switch (response.status) {
        case 401:
        case 404:
            return FetchError(Failure::NotOnHub, what +
                                                     ": the hub has no such model, revision or file, or does not "
                                                     "serve it (" +
                                                     status + "); check the name " + repo +
                                                     ", and give a private or gated model's token in HF_TOKEN");
        case 403:
            return FetchError(Failure::NotOnHub, what + ": the hub refuses it (" + status +
                                                     "): the model is gated, or not served from this hub; a gated "
                                                     "model needs a token in HF_TOKEN of an account that was let in");
        case 429:
            return FetchError(Failure::Network, what + ": the hub asks to slow down (" + status + "); try again later");
        default:
            return FetchError(Failure::Network, what + ": the hub answers " + status);
    }
}

HttpResponse HubApi::fetched(const HttpRequest& request, const std::string& what, const std::string& repo) {
    HttpResponse response;
    try {
        response = transport_.send(request);
    } catch (const TransportError& e) {
        throw FetchError(Failure::Network,
                         what + ": " + e.what() +
                             (e.timedOut() ? " (HF_HUB_ETAG_TIMEOUT gives the seconds to wait; default 10)" : ""));
    }
    // A redirect that the transport hands back counts as a refusal here, unlike in metadata.
    if (response.status < 200 || response.status > 299) throw refusal(response, what, repo);
    return response;
}

RevisionInfo HubApi::revision(const std::string& repo, const std::string& revision) {
    const std::string url =
        settings_.endpoint + "/api/models/" + urlEncoded(repo, true) + "/revision/" + urlEncoded(revision, false);
    return parseRevisionInfo(fetched(request(url, false), "GET " + url, repo).body);
}

std::vector<RepoFile> HubApi::tree(const std::string& repo, const std::string& commit) {
    std::string url = settings_.endpoint + "/api/models/" + urlEncoded(repo, true) + "/tree/" + commit;
    std::vector<RepoFile> files;
    for (int page = 0; !url.empty(); ++page) {
        // Pages 0 to 999 are fetched; a link to one more throws, and the files gathered so far are
        // lost rather than returned as a partial list.
        if (page == kMaxTreePages) throw garbled("GET " + url, "it runs to more than 1000 pages");
        const HttpResponse response = fetched(request(url, false), "GET " + url, repo);
        for (RepoFile& file : parseTree(response.body)) files.push_back(std::move(file));
        url = nextPageLink(response.header("link"));
        // A link such as /api/models/... lacks the host and gets the endpoint in front; an
        // absolute one is used unchanged.
        if (!url.empty() && url.front() == '/') url = settings_.endpoint + url;
    }
    return files;
}

FileMetadata HubApi::metadata(const std::string& repo, const std::string& commit, const std::string& file) {
    HttpRequest head = request(
        settings_.endpoint + "/" + urlEncoded(repo, true) + "/resolve/" + commit + "/" + urlEncoded(file, true), false);
    head.method = HttpRequest::Method::Head;
    // A large file's answer is a redirect to its storage, which carries the
    // file's own ETag as X-Linked-Etag: it is read, not followed. A relative
    // redirect (a renamed model) stays on the hub and is followed.
    head.followRedirects = false;
    HttpResponse response;
    // At most five relative redirects are followed, so at most six requests are sent. Each repeats
    // the same method, headers and timeout with a new URL.
    for (int hop = 0;; ++hop) {
        try {
            response = transport_.send(head);
        } catch (const TransportError& e) {
            throw FetchError(Failure::Network,
                             "HEAD " + head.url + ": " + e.what() +
                                 (e.timedOut() ? " (HF_HUB_ETAG_TIMEOUT gives the seconds to wait; default 10)" : ""));
        }
        const std::string location = response.header("location");
        if (response.status >= 300 && response.status <= 399 && !location.empty() && location.front() == '/' &&
            hop < kMaxRelativeRedirects) {
            head.url = settings_.endpoint + location;
            continue;
        }
        break;
    }
    // 3xx passes because the redirect to a large file's storage already carries the headers read
    // below.
    if (response.status < 200 || response.status > 399) throw refusal(response, "HEAD " + head.url, repo);
    FileMetadata metadata;
    // The linked ETag must be tried first: on a redirect the plain one can differ from it and
    // would give the blob another name.
    std::string etag = response.header("x-linked-etag");
    if (etag.empty()) etag = response.header("etag");
    if (etag.empty()) throw garbled("HEAD " + head.url, "it gives no ETag, the name of the file's blob");
    metadata.etag = blobName(etag);
    // A missing header leaves the commit empty. It is not compared with the commit asked for; that
    // is left to the caller.
    metadata.commit = lowerCase(response.header("x-repo-commit"));
    return metadata;
}

// Nothing is sent here. Unlike metadata, this uses the download timeout and leaves followRedirects
// at its default, as the bytes may lie behind a redirect.
HttpRequest HubApi::fileRequest(const std::string& repo, const std::string& commit, const std::string& file) const {
    return request(
        settings_.endpoint + "/" + urlEncoded(repo, true) + "/resolve/" + commit + "/" + urlEncoded(file, true), true);
}

}  // namespace vokt::reference::hub
