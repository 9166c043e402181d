// A file or folder for one test that is removed when the test is done with
// it, pass or fail.
#ifndef VOKT_TESTS_E2E_SCRATCH_FILE_H
#define VOKT_TESTS_E2E_SCRATCH_FILE_H

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace vokt::e2e {

class ScratchFile {
public:
    explicit ScratchFile(std::string path) : path_(std::move(path)) {}
    ~ScratchFile() { std::filesystem::remove_all(path_); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    const std::string& path() const { return path_; }

    // Writes `block` `times` times, in large writes.
    void fill(const std::string& block, std::size_t times) const {
        const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd == -1) throw std::runtime_error("cannot create " + path_);
        for (std::size_t i = 0; i < times; ++i) {
            for (std::size_t done = 0; done < block.size();) {
                const ssize_t n = write(fd, block.data() + done, block.size() - done);
                if (n <= 0) {
                    close(fd);
                    throw std::runtime_error("cannot write " + path_);
                }
                done += static_cast<std::size_t>(n);
            }
        }
        close(fd);
    }

private:
    std::string path_;
};

}  // namespace vokt::e2e

#endif
