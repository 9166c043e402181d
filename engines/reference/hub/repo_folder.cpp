/*
 * Works out paths in one model's cache folder and reads from disk what is there. commitOf turns a
 * revision into the commit that missingFiles takes. Nothing here writes, and a ref that cannot be
 * read gives no commit rather than an error.
 */
#include <vokt/reference/hub/repo_folder.h>

#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

namespace vokt::reference::hub {

// root_ is built from the member cache_, as the parameter has been moved from by then; cache_ must
// stay declared ahead of it.
RepoFolder::RepoFolder(std::filesystem::path cache, const ModelName& model)
    : cache_(std::move(cache)), root_(cache_ / model.folderName()), folderName_(model.folderName()) {}

std::filesystem::path RepoFolder::lock(const std::string& etag) const {
    return cache_ / ".locks" / folderName_ / (etag + ".lock");
}

// Relative to the link's own folder: two steps leave the commit's folder and snapshots, and each
// slash in file adds one, so onnx/model.onnx with e1 gives ../../../blobs/e1.
std::string RepoFolder::linkTarget(const std::string& file, const std::string& etag) {
    std::string target = "../../";
    for (const char c : file)
        if (c == '/') target += "../";
    return target + "blobs/" + etag;
}

std::optional<std::string> RepoFolder::refCommit(const std::string& revision) const {
    std::ifstream in(ref(revision), std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The Python client writes the bare commit; a newline from a hand-edited
    // ref is forgiven.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // The whole file was read, so a second line of text fails here too.
    if (!isCommitHash(text)) return std::nullopt;
    return text;
}

std::optional<std::string> RepoFolder::commitOf(const std::string& revision) const {
    if (isCommitHash(revision)) return revision;
    return refCommit(revision);
}

std::vector<std::string> RepoFolder::missingFiles(const std::string& commit,
                                                  const std::vector<std::string>& files) const {
    std::vector<std::string> missing;
    const std::filesystem::path folder = snapshot(commit);
    for (const std::string& file : files) {
        // With an error code, a path that cannot be examined counts as missing instead of
        // throwing.
        std::error_code error;
        // Follows the link: a link whose blob was removed counts as missing.
        if (!std::filesystem::is_regular_file(folder / file, error)) missing.push_back(file);
    }
    return missing;
}

}  // namespace vokt::reference::hub
