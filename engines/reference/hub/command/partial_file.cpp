/*
 * Keeps a growing download on disk through one append-only descriptor, with size_ counting the
 * bytes that reached the file. To resume, a caller opens the old file, digests its content and
 * appends the rest. After close or remove there is no descriptor left to append to.
 */
#include "partial_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "fetch_error.h"

namespace vokt::reference::hub {
namespace {

FetchError fileError(const std::string& doing, const std::filesystem::path& path, int error) {
    std::string message = doing + " " + path.string() + ": " + systemErrorText(error);
    if (error == ENOSPC || error == EDQUOT || error == EFBIG)
        message += "; what was downloaded is kept, and the same command resumes from there once there is room";
    return FetchError(Failure::LocalFiles, message);
}

}  // namespace

PartialFile::PartialFile(std::filesystem::path path) : path_(std::move(path)) {
    // With O_APPEND a write lands at the file's current end, so neither resuming nor restart needs
    // a seek.
    descriptor_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (descriptor_ < 0) throw fileError("cannot open", path_, errno);
    struct stat status {};
    if (fstat(descriptor_, &status) != 0) {
        // The close below may change errno. It is needed because the destructor does not run when
        // a constructor throws.
        const int error = errno;
        ::close(descriptor_);
        descriptor_ = -1;
        throw fileError("cannot read the size of", path_, error);
    }
    // A device such as /dev/full has no length to resume from.
    size_ = S_ISREG(status.st_mode) ? static_cast<std::uint64_t>(status.st_size) : 0;
}

PartialFile::~PartialFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

void PartialFile::append(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            throw fileError("cannot write", path_, errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
        // Counted after each partial write, so size_ still matches the file when a later write
        // throws.
        size_ += static_cast<std::uint64_t>(written);
    }
}

void PartialFile::restart() {
    if (ftruncate(descriptor_, 0) != 0) throw fileError("cannot empty", path_, errno);
    size_ = 0;
}

void PartialFile::digestContent(ContentDigest& digest) const {
    // descriptor_ is write-only, so reading needs one of its own, starting at byte 0.
    const int reader = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (reader < 0) throw fileError("cannot read", path_, errno);
    std::vector<char> buffer(1 << 20);
    std::uint64_t left = size_;
    while (left > 0) {
        const ssize_t got = ::read(reader, buffer.data(), std::min<std::uint64_t>(buffer.size(), left));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            // The file ended before size_ bytes: an error, not a digest of less.
            const int error = got < 0 ? errno : EIO;
            ::close(reader);
            throw fileError("cannot read", path_, error);
        }
        digest.update(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        left -= static_cast<std::uint64_t>(got);
    }
    ::close(reader);
}

void PartialFile::close() {
    if (descriptor_ < 0) return;
    // Given up first, so that the destructor does not close it again after a throw.
    const int descriptor = std::exchange(descriptor_, -1);
    // A full disk may show only here, when the last pages are written.
    if (fsync(descriptor) != 0) {
        const int error = errno;
        ::close(descriptor);
        throw fileError("cannot write", path_, error);
    }
    if (::close(descriptor) != 0) throw fileError("cannot write", path_, errno);
}

void PartialFile::remove() {
    if (descriptor_ >= 0) ::close(std::exchange(descriptor_, -1));
    ::unlink(path_.c_str());
}

}  // namespace vokt::reference::hub
