// One file of a model into the cache's blobs: downloaded into
// "<etag>.incomplete", resumed with a Range request where an earlier
// download stopped, checked against the size and checksum that the hub
// lists, and only then renamed to "<etag>". A download whose bytes are not
// the hub's is deleted, so that no later fetch builds on them; one stopped
// by the network or a full disk is kept, for the next fetch to resume.
#ifndef VOKT_MODEL_BLOB_DOWNLOAD_H
#define VOKT_MODEL_BLOB_DOWNLOAD_H

#include <cstdint>
#include <string>

#include <vokt/reference/hub/repo_folder.h>

#include "file_modes.h"
#include "http_transport.h"
#include "progress_bar.h"

namespace vokt::reference::hub {

struct BlobSpec {
    std::string file;  // its name in the snapshot, for messages
    std::string etag;  // the blob's name
    std::uint64_t size = 0;
    std::string sha256;     // a large file's, from the hub's listing
    std::string gitObject;  // a small file's Git object name, when there is no SHA-256
    HttpRequest request;    // the GET of its bytes
};

class BlobDownload {
public:
    // A download cut off after some bytes is resumed at once, this many
    // times in all, before the fetch gives up.
    static constexpr int kAttempts = 3;

    BlobDownload(HttpTransport& transport, ProgressBar& progress, const FileModes& modes);

    struct Outcome {
        bool alreadyThere = false;      // the blob was in the cache before
        std::uint64_t transferred = 0;  // the bytes that came over the network
    };

    // Makes repo.blob(spec.etag) the verified file. Throws FetchError.
    Outcome bring(const RepoFolder& repo, const BlobSpec& spec);

private:
    HttpTransport& transport_;
    ProgressBar& progress_;
    FileModes modes_;
};

}  // namespace vokt::reference::hub

#endif
