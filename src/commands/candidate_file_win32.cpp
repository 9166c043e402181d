#include <share.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <vokt/platform.h>

#include "candidate_file.h"

namespace vokt {
namespace {

// The C run-time's text mode does the translation that TextModeReader does
// on POSIX: CR LF reads as LF, 0x1A ends the text.
class CrtTextFileSource : public TextSource {
public:
    explicit CrtTextFileSource(std::FILE* file) noexcept : file_(file) {}
    ~CrtTextFileSource() override { std::fclose(file_); }
    CrtTextFileSource(const CrtTextFileSource&) = delete;
    CrtTextFileSource& operator=(const CrtTextFileSource&) = delete;

    std::size_t read(char* buffer, std::size_t size) override {
        if (failed_) return 0;
        errno = 0;
        const std::size_t n = std::fread(buffer, 1, size, file_);
        if (n == 0 && std::ferror(file_)) {
            failed_ = true;
            failure_ = std::strerror(errno != 0 ? errno : EIO);
        }
        return n;
    }

    std::string failure() const override { return failure_; }

private:
    std::FILE* file_;
    bool failed_ = false;
    std::string failure_;
};

}  // namespace

OpenedFile openCandidateFile(const std::string& name) {
    // Deny-none sharing lets other processes read and write the list while
    // the dialogue holds it open. The mode asks for nothing beyond text
    // reading: the tester starts no process that could inherit the handle,
    // and not every C run-time that a mingw-w64 build may link takes the
    // N (no inheritance) letter.
    errno = 0;
    std::FILE* file = _fsopen(name.c_str(), "rt", _SH_DENYNO);
    if (file == nullptr) {
        const int error = errno != 0 ? errno : ENOENT;
        // The platform refuses to open a directory as a file with "access
        // denied", which would send the operator looking at permissions.
        const DWORD attributes = GetFileAttributesA(name.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return {nullptr, std::strerror(EISDIR)};
        return {nullptr, std::strerror(error)};
    }
    return {std::make_unique<CrtTextFileSource>(file), std::string()};
}

}  // namespace vokt
