// Opening the files that the caller names. Each failure says which file, what
// it was meant to be ("wave file", "candidate list") and what to do about it,
// so the engine's readers share one set of messages.
#ifndef VOKT_REFERENCE_INPUT_FILE_H
#define VOKT_REFERENCE_INPUT_FILE_H

#include <cstddef>
#include <string>

namespace vokt::reference {

// An open file descriptor for reading, closed when the holder ends.
class InputFile {
public:
    // Throws OperationError (FileNotFound, AccessDenied) naming `role`.
    InputFile(const std::string& path, const char* role);
    ~InputFile();
    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&& other) noexcept;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    int descriptor() const noexcept { return fd_; }
    // Reads up to `limit` bytes from the current position; more than that
    // ends the read with the first `limit` bytes.
    std::string readAll(std::size_t limit);

private:
    int fd_ = -1;
    std::string path_;
    std::string role_;
};

}  // namespace vokt::reference

#endif
