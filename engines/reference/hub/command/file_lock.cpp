#include "file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "fetch_error.h"

namespace vokt::reference::hub {

FileLock::FileLock(const std::filesystem::path& path, const FileModes& modes, const std::function<void()>& waiting) {
    modes.makeFolders(path.parent_path());
    descriptor_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor_ < 0)
        throw FetchError(Failure::LocalFiles, "cannot open the lock " + path.string() + ": " + systemErrorText(errno));
    if (flock(descriptor_, LOCK_EX | LOCK_NB) == 0) return;
    if (errno == EWOULDBLOCK && waiting) waiting();
    while (flock(descriptor_, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        const int error = errno;
        ::close(descriptor_);
        throw FetchError(Failure::LocalFiles, "cannot lock " + path.string() + ": " + systemErrorText(error));
    }
}

FileLock::~FileLock() {
    // Closing lets the lock go. The file stays: deleting it could part two
    // waiting processes onto two different files.
    if (descriptor_ >= 0) ::close(descriptor_);
}

}  // namespace vokt::reference::hub
