/*
 * Brings one file of the hub into the cache as a verified blob. Bytes go into a partial file,
 * under a lock for that blob, and are digested as they arrive; the partial file takes the blob's
 * name by a rename once its size and digest have been checked. The partial file and the digest
 * must cover the same bytes throughout, so wherever one starts again the other does too. A broken
 * transfer leaves the partial file behind, and a later attempt or run continues from its end.
 */
#include "blob_download.h"

#include <cstdio>
#include <optional>
#include <system_error>

#include "content_digest.h"
#include "fetch_error.h"
#include "file_lock.h"
#include "hub_api.h"
#include "partial_file.h"

namespace vokt::reference::hub {
namespace {

constexpr std::size_t kMaxErrorBody = 4096;

// A Git object name hashes a header holding the content's size ahead of the content, so the size
// must be known before the first byte.
ContentDigest digestFor(const BlobSpec& spec) {
    return spec.sha256.empty() ? ContentDigest::gitBlob(spec.size) : ContentDigest::sha256();
}

// Compares the size alone, without reading the content. The error codes keep a missing file from
// throwing: it simply counts as not in place.
bool blobInPlace(const RepoFolder& repo, const BlobSpec& spec) {
    std::error_code error;
    const std::filesystem::path blob = repo.blob(spec.etag);
    return std::filesystem::is_regular_file(blob, error) && std::filesystem::file_size(blob, error) == spec.size;
}

// "bytes 100-199/200": the first byte's offset, or nullopt.
std::optional<std::uint64_t> rangeStart(const std::string& contentRange) {
    unsigned long long first = 0;
    if (std::sscanf(contentRange.c_str(), "bytes %llu-", &first) != 1) return std::nullopt;
    return static_cast<std::uint64_t>(first);
}

}  // namespace

BlobDownload::BlobDownload(HttpTransport& transport, ProgressBar& progress, const FileModes& modes)
    : transport_(transport), progress_(progress), modes_(modes) {}

BlobDownload::Outcome BlobDownload::bring(const RepoFolder& repo, const BlobSpec& spec) {
    if (blobInPlace(repo, spec)) return {true, 0};
    modes_.makeFolders(repo.blobs());
    // Held until the function returns, so the partial file has one writer at a time among the
    // processes that take this lock. The check before it lets a blob already in place return
    // without waiting.
    const FileLock lock(repo.lock(spec.etag), modes_, [&] {
        progress_.note(spec.file + ": another process is downloading it; waiting for it to finish");
    });
    // The process we waited for may have brought it.
    if (blobInPlace(repo, spec)) return {true, 0};
    std::error_code ignored;
    // A blob of the wrong size is no copy of this file.
    std::filesystem::remove(repo.blob(spec.etag), ignored);

    PartialFile partial(repo.incompleteBlob(spec.etag));
    if (partial.size() > spec.size) partial.restart();
    ContentDigest digest = digestFor(spec);
    if (partial.size() > 0) {
        // The digest must cover the whole file, so the bytes kept from an earlier run are fed in
        // before new ones are added.
        partial.digestContent(digest);
        progress_.note(spec.file + ": resuming the download at " + byteCount(partial.size()) + " of " +
                       byteCount(spec.size));
    }

    std::uint64_t transferred = 0;
    bool started = false;
    // A partial file that already has the full size skips the loop and goes straight to the check
    // of its digest; an empty file needs no request either.
    for (int attempt = 1; partial.size() < spec.size; ++attempt) {
        HttpRequest request = spec.request;
        request.rangeFrom = partial.size();
        const std::uint64_t before = partial.size();
        progress_.start(spec.file, spec.size, partial.size());
        started = true;

        bool checked = false;
        bool refused = false;
        bool tooLong = false;
        std::string errorBody;
        std::optional<FetchError> writeError;
        // Receives the body piece by piece, and returns false to stop the transfer. The first
        // piece settles what the response is: with 100 of 200 bytes kept, a 206 with "bytes
        // 100-199/200" is appended, one with "bytes 0-199/200" is refused, and a 200 starts the
        // file over.
        const BodySink sink = [&](const HttpResponse& head, std::string_view bytes) {
            if (!checked) {
                checked = true;
                if (head.status == 206) {
                    // The rest, from where the file stops, or nothing of it.
                    const std::optional<std::uint64_t> first = rangeStart(head.header("content-range"));
                    if (!first || *first != request.rangeFrom) refused = true;
                } else if (head.status == 200) {
                    if (request.rangeFrom > 0) {
                        // The whole file again: the server does not take ranges.
                        partial.restart();
                        digest = digestFor(spec);
                    }
                } else {
                    refused = true;
                }
            }
            if (refused) {
                // Keeps at most 4096 bytes of an error's body: with 4000 held, a piece adds up to
                // 96. The inner `min` keeps the unsigned subtraction from wrapping.
                errorBody.append(bytes.substr(0, kMaxErrorBody - std::min(errorBody.size(), kMaxErrorBody)));
                return errorBody.size() < kMaxErrorBody;
            }
            // Tested before writing, so the partial file never grows past the listed size: with
            // 150 of 200 bytes held, a piece of 60 is turned away whole.
            if (partial.size() + bytes.size() > spec.size) {
                tooLong = true;
                return false;
            }
            try {
                partial.append(bytes);
            } catch (const FetchError& e) {
                // Kept and thrown again after `send` returns, so that the exception does not pass
                // through the transport.
                writeError = e;
                return false;
            }
            digest.update(bytes);
            progress_.advance(partial.size());
            return true;
        };

        HttpResponse response;
        std::string brokeOff;
        bool timedOut = false;
        try {
            response = transport_.send(request, sink);
        } catch (const TransportError& e) {
            brokeOff = e.what();
            timedOut = e.timedOut();
        }
        // After a restart the file can be shorter than it was before the request, and the unsigned
        // difference would wrap.
        if (partial.size() > before) transferred += partial.size() - before;
        // Failures found by the sink itself come first, so they are reported as what they are
        // however `send` ended.
        if (writeError) throw *writeError;
        if (tooLong) {
            partial.remove();
            throw FetchError(Failure::Verification, spec.file + ": the hub sends more than the " +
                                                        byteCount(spec.size) + " (" + std::to_string(spec.size) +
                                                        " bytes) it lists for it; the download was deleted");
        }
        if (brokeOff.empty() && response.status == 416) {
            // What we have does not end where the file does (a file changed
            // under its name): start again from nothing.
            partial.restart();
            digest = digestFor(spec);
            if (attempt < kAttempts) continue;
            // On the last attempt a reason set here passes over the checks of the status below and
            // ends in the final throw.
            brokeOff = "the hub takes no range of it (HTTP 416)";
        }
        // The status is tested again because a response without a body may never have reached the
        // sink, leaving `refused` false.
        if (brokeOff.empty() && (refused || (response.status != 200 && response.status != 206))) {
            if (response.status == 206)
                throw FetchError(Failure::Network, spec.file + ": asked for the file from byte " +
                                                       std::to_string(request.rangeFrom) +
                                                       " on, the hub sends another part of it (Content-Range: " +
                                                       response.header("content-range") + ")");
            // The sink took the body, so the part it kept is put back for `refusal` to work with.
            response.body = errorBody;
            throw HubApi::refusal(response, "GET " + request.url, spec.file);
        }
        if (brokeOff.empty() && partial.size() < spec.size) brokeOff = "the connection closed early";
        if (brokeOff.empty()) break;
        const std::string at = byteCount(partial.size()) + " of " + byteCount(spec.size);
        // Another try only where this one got somewhere: a hub that answers
        // nothing at all is not asked three times.
        if (partial.size() > before && attempt < kAttempts) {
            progress_.note(spec.file + ": the download broke off at " + at + " (" + brokeOff + "); resuming");
            continue;
        }
        throw FetchError(Failure::Network,
                         spec.file + ": the download broke off at " + at + ": " + brokeOff +
                             (timedOut ? " (HF_HUB_DOWNLOAD_TIMEOUT gives the seconds to wait; default 10)" : "") +
                             "; what was downloaded is kept, and the same command resumes from there");
    }
    // A download that an earlier run completed but did not verify.
    if (!started) progress_.start(spec.file, spec.size, partial.size());

    partial.close();
    const std::string actual = digest.finish();
    const std::string& expected = spec.sha256.empty() ? spec.gitObject : spec.sha256;
    if (!expected.empty() && actual != expected) {
        // If it stayed, the next run would find a file of full size, download nothing and fail on
        // the same digest again.
        partial.remove();
        throw FetchError(Failure::Verification,
                         spec.file + ": the download's " + (spec.sha256.empty() ? "Git object name" : "SHA-256") +
                             " is " + actual + ", but the hub lists " + expected + "; the download was deleted");
    }
    std::error_code error;
    // Readers look for the blob under its final name, which appears here in one step, after the
    // digest check. The error code lets a failure be reported as one of local files.
    std::filesystem::rename(partial.path(), repo.blob(spec.etag), error);
    if (error)
        throw FetchError(Failure::LocalFiles, "cannot rename " + partial.path().string() + " to " +
                                                  repo.blob(spec.etag).string() + ": " + error.message());
    modes_.settle(repo.blob(spec.etag), false);
    progress_.finish(spec.sha256.empty() ? "verified" : "SHA-256 verified");
    return {false, transferred};
}

}  // namespace vokt::reference::hub
