// For the tests: a model's revision written into a cache the way a finished
// fetch leaves it (blobs, relative links, a ref), so that a test can then
// take a piece away.
#ifndef VOKT_REFERENCE_HUB_CACHE_FIXTURE_H
#define VOKT_REFERENCE_HUB_CACHE_FIXTURE_H

#include <map>
#include <string>

#include <vokt/reference/hub/repo_folder.h>

namespace vokt::reference::hub::test {

// A commit's name made of `digit` 40 times: "1111...".
std::string commitOf(char digit);

// Each file (name to content) as a blob named "etag-<name>" and a link in
// snapshots/<commit>/; refs/<revision> holding the commit unless `revision`
// is empty.
void putSnapshot(const RepoFolder& repo, const std::string& commit, const std::map<std::string, std::string>& files,
                 const std::string& revision = "main");

// The files of a CTC model, with contents of no meaning.
std::map<std::string, std::string> ctcFiles();

void writeText(const std::filesystem::path& path, const std::string& text);

}  // namespace vokt::reference::hub::test

#endif
