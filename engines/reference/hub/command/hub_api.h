// The hub's answers that a fetch needs, and their mapping to what went
// wrong when the hub says no:
//
//   GET  {endpoint}/api/models/{repo}/revision/{revision}  the commit, the file names
//   GET  {endpoint}/api/models/{repo}/tree/{commit}        each file's size and checksums
//   HEAD {endpoint}/{repo}/resolve/{commit}/{file}         the file's ETag, its blob's name
//   GET  {endpoint}/{repo}/resolve/{commit}/{file}         the bytes (HubApi::fileRequest)
//
// Files are asked for by commit, not by branch, so that every file of a
// fetch is of the same commit even if the branch moves meanwhile.
#ifndef VOKT_MODEL_HUB_API_H
#define VOKT_MODEL_HUB_API_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fetch_error.h"
#include "http_transport.h"
#include "network_settings.h"

namespace vokt::reference::hub {

struct RevisionInfo {
    std::string commit;              // 40 hexadecimal digits
    std::vector<std::string> files;  // every file of the commit, with its path
};

struct RepoFile {
    std::string path;
    std::uint64_t size = 0;
    std::string gitObject;  // the Git object name (SHA-1) of a file kept in Git
    std::string sha256;     // a large (LFS) file's SHA-256; empty for one kept in Git
};

struct FileMetadata {
    std::string etag;    // the blob's name in the cache
    std::string commit;  // the commit that the hub served it from; empty when not said
};

// Parsers of the hub's JSON; throw FetchError (Network) on an answer that is
// not what the hub answers.
RevisionInfo parseRevisionInfo(const std::string& json);
std::vector<RepoFile> parseTree(const std::string& json);
// The next page's address from a "Link" header, or "".
std::string nextPageLink(const std::string& linkHeader);
// An ETag as the blob's name: without "W/" and the quotes. Throws FetchError
// (Network) on one that could not be a file's name.
std::string blobName(const std::string& etag);
// Percent-encoded, "/" too when `keepSlashes` is false.
std::string urlEncoded(const std::string& text, bool keepSlashes);

class HubApi {
public:
    HubApi(HttpTransport& transport, const NetworkSettings& settings);

    RevisionInfo revision(const std::string& repo, const std::string& revision);
    // The files at the top of the commit's tree.
    std::vector<RepoFile> tree(const std::string& repo, const std::string& commit);
    FileMetadata metadata(const std::string& repo, const std::string& commit, const std::string& file);
    // The request that downloads the file; the caller adds the range.
    HttpRequest fileRequest(const std::string& repo, const std::string& commit, const std::string& file) const;

    // The FetchError for a response that is no success: 401, 403 and 404 as
    // NotOnHub, anything else as Network. `what` names the request.
    static FetchError refusal(const HttpResponse& response, const std::string& what, const std::string& repo);

private:
    HttpRequest request(const std::string& url, bool download) const;
    HttpResponse fetched(const HttpRequest& request, const std::string& what, const std::string& repo);

    HttpTransport& transport_;
    NetworkSettings settings_;
};

}  // namespace vokt::reference::hub

#endif
