// A blob while it downloads, "<etag>.incomplete" beside the blobs (the name
// the Python client gives it too, so that either resumes the other's): only
// ever appended to, so that what is in it when a download is cut is a
// prefix of the file, and the next fetch asks for the rest.
#ifndef VOKT_MODEL_PARTIAL_FILE_H
#define VOKT_MODEL_PARTIAL_FILE_H

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "content_digest.h"

namespace vokt::reference::hub {

class PartialFile {
public:
    // Opens the file, creating it when it is not there; throws FetchError
    // (LocalFiles).
    explicit PartialFile(std::filesystem::path path);
    ~PartialFile();
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::uint64_t size() const { return size_; }

    // Throws FetchError (LocalFiles) naming the file and the system's reason
    // (a full disk, a quota, a file size limit).
    void append(std::string_view bytes);
    // Empties the file, to download it from the start.
    void restart();
    // Feeds what the file holds to `digest`, as a resumed download must.
    void digestContent(ContentDigest& digest) const;
    // Flushes the file to the disk and closes it, before it is renamed.
    void close();
    // Closes and deletes the file.
    void remove();

private:
    std::filesystem::path path_;
    int descriptor_ = -1;
    std::uint64_t size_ = 0;
};

}  // namespace vokt::reference::hub

#endif
