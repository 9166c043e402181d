// A folder of a test's own, made afresh with a name no other process has
// (test cases run concurrently, each as a process of its own, and other
// build trees run the same cases in the same temporary folder), and removed
// with everything in it when the test is done with it, pass or fail.
#ifndef VOKT_TESTS_SUPPORT_SCRATCH_FOLDER_H
#define VOKT_TESTS_SUPPORT_SCRATCH_FOLDER_H

#include <filesystem>
#include <string>
#include <string_view>

namespace vokt::test {

class ScratchFolder {
public:
    // A folder in the system's temporary folder ($TMPDIR, else /tmp).
    ScratchFolder();
    // A folder in `parent`, which exists: for paths that must stay short.
    explicit ScratchFolder(const std::filesystem::path& parent);
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder();

    const std::filesystem::path& path() const { return path_; }
    // The path of `name` in the folder.
    std::string operator/(std::string_view name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

}  // namespace vokt::test

#endif
