// One model's folder in a cache, laid out as the hub's Python client lays it
// out, so that either side finds what the other fetched:
//
//   <cache>/models--org--name/blobs/<etag>                each file's bytes, once
//   <cache>/models--org--name/blobs/<etag>.incomplete     a download under way
//   <cache>/models--org--name/snapshots/<commit>/<file>   -> ../../blobs/<etag>
//   <cache>/models--org--name/refs/<revision>             the commit, no newline
//   <cache>/.locks/models--org--name/<etag>.lock          held while <etag> downloads
//
// A blob's name is the hub's ETag of the file: the SHA-256 of its content
// for a large file, its Git object name otherwise. Snapshots link to blobs by
// relative paths, so a cache can be moved or mounted elsewhere whole.
#ifndef VOKT_REFERENCE_HUB_REPO_FOLDER_H
#define VOKT_REFERENCE_HUB_REPO_FOLDER_H

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <vokt/reference/hub/model_name.h>

namespace vokt::reference::hub {

class RepoFolder {
public:
    RepoFolder(std::filesystem::path cache, const ModelName& model);

    const std::filesystem::path& cache() const { return cache_; }
    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path blobs() const { return root_ / "blobs"; }
    std::filesystem::path blob(const std::string& etag) const { return blobs() / etag; }
    std::filesystem::path incompleteBlob(const std::string& etag) const { return blobs() / (etag + ".incomplete"); }
    std::filesystem::path snapshot(const std::string& commit) const { return root_ / "snapshots" / commit; }
    std::filesystem::path ref(const std::string& revision) const { return root_ / "refs" / revision; }
    std::filesystem::path lock(const std::string& etag) const;

    // What a snapshot's link to a blob holds: "../../blobs/<etag>", one "../"
    // more for each folder that `file` lies in.
    static std::string linkTarget(const std::string& file, const std::string& etag);

    // The commit that refs/<revision> holds; nullopt when there is no such
    // ref or it holds no commit.
    std::optional<std::string> refCommit(const std::string& revision) const;
    // The commit that `revision` stands for here: the revision itself when it
    // is a commit, else the one its ref holds.
    std::optional<std::string> commitOf(const std::string& revision) const;
    // Those of `files` that the commit's snapshot lacks: absent, or a link to
    // a blob that is gone.
    std::vector<std::string> missingFiles(const std::string& commit, const std::vector<std::string>& files) const;

private:
    std::filesystem::path cache_;
    std::filesystem::path root_;
    std::string folderName_;
};

}  // namespace vokt::reference::hub

#endif
