/*
 * Lays out a small cache on disk for tests: a blob for each given file, a link to it under the
 * commit's snapshot, then the ref naming that commit.
 */
#include "cache_fixture.h"

#include <fstream>
#include <stdexcept>

#include <vokt/reference/hub/model_locator.h>

namespace vokt::reference::hub::test {

std::string commitOf(char digit) { return std::string(40, digit); }

void writeText(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // A failed open leaves the stream in a failed state, so this one check after the write reports
    // that too.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void putSnapshot(const RepoFolder& repo, const std::string& commit, const std::map<std::string, std::string>& files,
                 const std::string& revision) {
    for (const auto& [name, content] : files) {
        const std::string etag = "etag-" + name;
        writeText(repo.blob(etag), content);
        const std::filesystem::path link = repo.snapshot(commit) / name;
        std::filesystem::create_directories(link.parent_path());
        // Throws if the link exists already, so the same name cannot be put twice under one
        // commit.
        std::filesystem::create_symlink(RepoFolder::linkTarget(name, etag), link);
    }
    if (!revision.empty()) writeText(repo.ref(revision), commit);
}

std::map<std::string, std::string> ctcFiles() {
    std::map<std::string, std::string> files;
    for (const std::string& name : ctcModelFiles()) files[name] = "content of " + name;
    return files;
}

}  // namespace vokt::reference::hub::test
