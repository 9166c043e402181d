// The lock a process holds while it downloads a blob:
// <cache>/.locks/models--org--name/<etag>.lock, locked with flock(2) as the
// Python client locks it, so that two fetches (of either side) never write
// the same blob at once.
#ifndef VOKT_MODEL_FILE_LOCK_H
#define VOKT_MODEL_FILE_LOCK_H

#include <filesystem>
#include <functional>

#include "file_modes.h"

namespace vokt::reference::hub {

class FileLock {
public:
    // Waits until the lock is ours; when another process holds it,
    // `waiting` is called first, once. Throws FetchError (LocalFiles).
    FileLock(const std::filesystem::path& path, const FileModes& modes, const std::function<void()>& waiting);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int descriptor_ = -1;
};

}  // namespace vokt::reference::hub

#endif
