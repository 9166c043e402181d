/*
 * Opens a candidate list through a file descriptor and stacks two sources on it: the inner one
 * delivers raw bytes, and TextModeReader turns them into text. Failures to open are returned as a
 * message beside a null source.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include <vokt/tester/commands/text_mode_reader.h>

#include "candidate_file.h"

namespace vokt {
namespace {

// Owns the descriptor; a copy would close it a second time.
class FileDescriptorSource : public TextSource {
public:
    explicit FileDescriptorSource(int fd) noexcept : fd_(fd) {}
    ~FileDescriptorSource() override { ::close(fd_); }
    FileDescriptorSource(const FileDescriptorSource&) = delete;
    FileDescriptorSource& operator=(const FileDescriptorSource&) = delete;

    std::size_t read(char* buffer, std::size_t size) override {
        // A failure is final, which keeps the first error's message. A return of 0 with an empty
        // failure() means a plain end of file.
        if (failed_) return 0;
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, size);
            if (n >= 0) return static_cast<std::size_t>(n);
            if (errno == EINTR) continue;
            failed_ = true;
            failure_ = std::strerror(errno);
            return 0;
        }
    }

    std::string failure() const override { return failure_; }

private:
    int fd_;
    bool failed_ = false;
    std::string failure_;
};

}  // namespace

OpenedFile openCandidateFile(const std::string& name) {
    // Non-blocking for the open alone, so that a FIFO with no writer cannot
    // hold the dialogue before its first line; reads block as usual.
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd == -1) return {nullptr, std::strerror(errno)};
    struct stat info {};
    // Opening a directory read-only succeeds on POSIX, so it has to be detected here.
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        return {nullptr, std::strerror(EISDIR)};
    }
    // Left non-blocking, a FIFO whose writer is slow would fail with EAGAIN and end the listing
    // early.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return {std::make_unique<TextModeReader>(std::make_unique<FileDescriptorSource>(fd)), std::string()};
}

}  // namespace vokt
