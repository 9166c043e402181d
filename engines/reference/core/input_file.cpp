/*
 * Opens a file for reading and takes its bytes into memory, turning each failure into an
 * OperationError that names the file by its role and path. The constructor either ends with an
 * open descriptor or throws, so readAll uses the descriptor without testing it. Ownership is
 * single: a move leaves -1 behind, and the destructor closes only what is not -1. Reading starts
 * at the descriptor's current offset, so a second readAll goes on where the first stopped.
 */
#include <vokt/reference/input_file.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include <vokt/reference/operation_error.h>

namespace vokt::reference {

InputFile::InputFile(const std::string& path, const char* role) : path_(path), role_(role) {
    if (path.empty()) throw OperationError(ErrorKind::FileNotFound, "no " + role_ + " was named; give its file name");
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        // Saved at once, since building the message strings below could change errno.
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG)
            throw OperationError(ErrorKind::FileNotFound,
                                 "the " + role_ + " " + quoted(path) + " does not exist; check its name and folder");
        if (error == EACCES || error == EPERM)
            throw OperationError(
                ErrorKind::AccessDenied,
                "the " + role_ + " " + quoted(path) + " cannot be read (permission denied); check its permissions");
        throw OperationError(ErrorKind::AccessDenied,
                             "the " + role_ + " " + quoted(path) + " cannot be opened: " + std::strerror(error));
    }
    struct stat info {};
    // Opening a folder read-only succeeds, so it is caught here rather than at the first read. The
    // destructor does not run when a constructor throws, hence the close by hand.
    if (::fstat(fd_, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        throw OperationError(ErrorKind::AccessDenied, quoted(path) + " is a folder, not a " + role_ + "; name a file");
    }
}

InputFile::~InputFile() {
    if (fd_ >= 0) ::close(fd_);
}

InputFile::InputFile(InputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), role_(std::move(other.role_)) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    // Without this test, assigning an object to itself would close its own descriptor.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
        role_ = std::move(other.role_);
    }
    return *this;
}

std::string InputFile::readAll(std::size_t limit) {
    std::string bytes;
    char buffer[65536];
    while (bytes.size() < limit) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            // A signal came before any byte was read; nothing is lost by trying again.
            if (errno == EINTR) continue;
            throw OperationError(ErrorKind::AccessDenied,
                                 "the " + role_ + " " + quoted(path_) + " cannot be read: " + std::strerror(errno));
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    // The last block may overshoot: with a limit of 100000, two full reads give 131072 bytes, cut
    // back here.
    if (bytes.size() > limit) bytes.resize(limit);
    return bytes;
}

}  // namespace vokt::reference
