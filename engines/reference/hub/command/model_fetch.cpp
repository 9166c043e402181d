/*
 * Brings one revision of a model into a cache, or finds it there without the network. Online, the
 * revision is resolved to a commit, the files are chosen and checked against the commit's tree,
 * and each one is brought as a blob and linked into the snapshot. Requests after the first name
 * the commit, not the branch, so a branch that moves meanwhile cannot mix two states of the model.
 * Links and refs are made under a temporary name and then renamed, so readers meet either the old
 * entry or the finished new one.
 */
#include "model_fetch.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <system_error>

#include <vokt/reference/hub/model_locator.h>
#include <vokt/reference/hub/repo_folder.h>

#include "blob_download.h"
#include "fetch_error.h"
#include "hub_api.h"

namespace vokt::reference::hub {
namespace {

// The one file taken that is not JSON. When it is missing, fetch() also looks for weights in other
// formats to explain the refusal.
constexpr char kWeights[] = "model.safetensors";

// The sizes are compared first because the subtraction would wrap around for a text shorter than
// the tail, and compare() would then throw.
bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
    return text;
}

// A name and its temporary sibling, unique to this process.
std::filesystem::path temporaryBeside(const std::filesystem::path& path) {
    // The temporary stays in the target's own folder because a rename replaces its target in one
    // step only within a file system. For config.json in process 4711 the name is
    // .config.json.4711.tmp.
    return path.parent_path() / ("." + path.filename().string() + "." + std::to_string(getpid()) + ".tmp");
}

// The snapshot's entry for the file: a relative link to its blob, put in
// place by a rename so that no reader sees a half-made link.
void linkIntoSnapshot(const RepoFolder& repo, const std::string& commit, const std::string& file,
                      const std::string& etag) {
    const std::filesystem::path link = repo.snapshot(commit) / file;
    const std::filesystem::path temporary = temporaryBeside(link);
    std::error_code error;
    // An earlier process with the same number may have left this name behind, and create_symlink
    // fails on a name that exists. The result of the removal is not looked at, since the next call
    // sets the error anew.
    std::filesystem::remove(temporary, error);
    std::filesystem::create_symlink(RepoFolder::linkTarget(file, etag), temporary, error);
    // The rename also replaces a link that is already there, such as one whose blob is gone or has
    // the wrong size.
    if (!error) std::filesystem::rename(temporary, link, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        throw FetchError(Failure::LocalFiles, "cannot link " + link.string() + " to its blob: " + error.message());
    }
}

// Points a revision's name at a commit. The file holds the bare commit with no newline after it.
void writeRef(const RepoFolder& repo, const std::string& revision, const std::string& commit, const FileModes& modes) {
    const std::filesystem::path ref = repo.ref(revision);
    // Made here and not with the snapshot's folders, so a fetch that needs no ref leaves no refs
    // folder behind.
    modes.makeFolders(ref.parent_path());
    const std::filesystem::path temporary = temporaryBeside(ref);
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << commit;
        // Closing flushes what is still buffered, so a full disk shows in the test below; left to
        // the destructor, the failure would go unseen.
        out.close();
        if (!out) throw FetchError(Failure::LocalFiles, "cannot write " + temporary.string());
    }
    // Settled before the rename, so the ref does not appear under its own name with permissions
    // still to be changed.
    modes.settle(temporary, false);
    std::error_code error;
    std::filesystem::rename(temporary, ref, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        throw FetchError(Failure::LocalFiles, "cannot write " + ref.string() + ": " + error.message());
    }
}

// Marks the cache for backup tools to leave out, as the Python client does:
// everything in it can be fetched again. A cache that has one keeps it.
void tagCache(const std::filesystem::path& cache, const FileModes& modes) {
    const std::filesystem::path tag = cache / "CACHEDIR.TAG";
    std::error_code error;
    if (std::filesystem::exists(tag, error)) return;
    // The stream is a temporary that closes at the end of this statement, before the mode is
    // settled.
    std::ofstream(tag, std::ios::binary)
        << "Signature: 8a477f597d28d172789f06886806bc55\n"
           "# A cache of models from the hub, written by vokt-model.\n"
           "# For information about cache directory tags see https://bford.info/cachedir/\n";
    try {
        modes.settle(tag, false);
    } catch (const FetchError&) {
        // Only a tag: the fetch goes on without it.
    }
}

// Both calls follow the symbolic link, so it is the blob that is measured, and a link to nothing
// counts as absent. The content is not read again: a blob of the right size is taken as it is.
bool inSnapshot(const RepoFolder& repo, const std::string& commit, const std::string& file, std::uint64_t size) {
    std::error_code error;
    const std::filesystem::path path = repo.snapshot(commit) / file;
    return std::filesystem::is_regular_file(path, error) && std::filesystem::file_size(path, error) == size;
}

}  // namespace

std::vector<std::string> selectedFiles(const std::vector<std::string>& files) {
    std::vector<std::string> selected;
    for (const std::string& file : files) {
        // At the top of the tree only, and never a hidden file.
        if (file.empty() || file.find('/') != std::string::npos || file.front() == '.') continue;
        // The weights must match by full name, so model.fp16.safetensors is passed over.
        if (endsWith(file, ".json") || file == kWeights) selected.push_back(file);
    }
    // Sorting makes the order of downloads and notes independent of the order in which the hub
    // lists the files.
    std::sort(selected.begin(), selected.end());
    return selected;
}

// The transport and the progress bar are held by reference and must outlive this object; the
// settings are copied.
ModelFetch::ModelFetch(HttpTransport& transport, const NetworkSettings& settings, ProgressBar& progress)
    : transport_(transport), settings_(settings), progress_(progress) {}

// What the hub's listings alone can rule out is ruled out before the first folder is made, so a
// model refused for a missing file leaves nothing in the cache.
FetchOutcome ModelFetch::fetch(const ModelName& model, const FetchTarget& target) {
    HubApi hub(transport_, settings_);
    const RevisionInfo revision = hub.revision(model.repo, model.revision);
    const std::vector<std::string> files = selectedFiles(revision.files);
    std::vector<std::string> lacking;
    for (const std::string& needed : ctcModelFiles())
        if (std::find(files.begin(), files.end(), needed) == files.end()) lacking.push_back(needed);
    if (!lacking.empty()) {
        std::string message = model.text() + " (commit " + revision.commit + ") lacks " + joined(lacking) +
                              ": the engine takes a CTC model with " + joined(ctcModelFiles());
        // The search goes through revision.files because the selection has already dropped the
        // names of other formats.
        if (std::find(lacking.begin(), lacking.end(), kWeights) != lacking.end()) {
            for (const char* other : {"pytorch_model.bin", "tf_model.h5", "flax_model.msgpack", "model.onnx"})
                if (std::find(revision.files.begin(), revision.files.end(), other) != revision.files.end())
                    message += std::string("; it has ") + other + ", but the engine reads safetensors weights only";
        }
        throw FetchError(Failure::NotOnHub, message);
    }

    std::map<std::string, RepoFile> listed;
    for (RepoFile& file : hub.tree(model.repo, revision.commit)) listed[file.path] = std::move(file);
    std::uint64_t total = 0;
    for (const std::string& file : files) {
        // Asked with count(), since listed[file] would quietly add an entry for a name the tree
        // lacks. Once this loop is through, the lookups in the download loop are sure to find
        // theirs.
        if (listed.count(file) == 0)
            throw FetchError(Failure::Network, "the hub names " + file + " among the files of " + model.text() +
                                                   " but does not list it in the commit's tree");
        // Counts files that are already in the cache too, so the announced total can be more than
        // what gets downloaded.
        total += listed[file].size;
    }

    const RepoFolder repo(target.cache, model);
    const std::string shortCommit = revision.commit.substr(0, 12);
    progress_.note(model.text() + " is commit " + revision.commit + ": " + std::to_string(files.size()) + " files, " +
                   byteCount(total) + ", into " + repo.root().string());
    target.modes.makeFolders(repo.snapshot(revision.commit));
    tagCache(target.cache, target.modes);

    FetchOutcome outcome;
    outcome.folder = repo.snapshot(revision.commit);
    outcome.commit = revision.commit;
    BlobDownload download(transport_, progress_, target.modes);
    for (const std::string& file : files) {
        const RepoFile& listing = listed[file];
        // A file that an earlier fetch finished is skipped before its metadata is asked for, so
        // repeating a fetch or taking up a broken one makes no request for it.
        if (inSnapshot(repo, revision.commit, file, listing.size)) {
            progress_.note(file + ": " + byteCount(listing.size) + ", already in the cache");
            continue;
        }
        const FileMetadata metadata = hub.metadata(model.repo, revision.commit, file);
        // An answer that names no commit is let through. One that names another commit is refused
        // before its etag can get into this commit's snapshot.
        if (!metadata.commit.empty() && metadata.commit != revision.commit)
            throw FetchError(Failure::Network, "asked for " + file + " of commit " + shortCommit +
                                                   ", the hub answers with commit " + metadata.commit);
        BlobSpec spec;
        spec.file = file;
        // The etag names the blob, while the size and checksums it is held against come from the
        // tree's listing.
        spec.etag = metadata.etag;
        spec.size = listing.size;
        spec.sha256 = listing.sha256;
        spec.gitObject = listing.gitObject;
        spec.request = hub.fileRequest(model.repo, revision.commit, file);
        const BlobDownload::Outcome brought = download.bring(repo, spec);
        // A blob can be there without this snapshot's link, for instance when another commit has
        // the same file under the same etag. Then only the link is made, and the file does not
        // count as downloaded.
        if (brought.alreadyThere) {
            progress_.note(file + ": " + byteCount(listing.size) + ", its blob already in the cache");
        } else {
            ++outcome.filesDownloaded;
            outcome.bytesDownloaded += brought.transferred;
        }
        // Linked after bring() has returned, so the entry does not point at a blob still on its
        // way.
        linkIntoSnapshot(repo, revision.commit, file, spec.etag);
    }
    // A model asked for by its full commit needs no ref; a name such as main or v1 gets one.
    if (model.revision != revision.commit) writeRef(repo, model.revision, revision.commit, target.modes);
    return outcome;
}

// Looks for the commit that the cache has for the revision, then for the engine's files in that
// commit's snapshot. Nothing is asked of the hub, so a branch that has moved there since goes
// unnoticed.
FetchOutcome fetchFromCache(const ModelName& model, const FetchTarget& target) {
    const RepoFolder repo(target.cache, model);
    const std::optional<std::string> commit = repo.commitOf(model.revision);
    if (!commit)
        throw FetchError(Failure::NotInCache, "HF_HUB_OFFLINE is set, so nothing is downloaded, and " +
                                                  target.cache.string() + " does not hold " + model.text() +
                                                  "; unset HF_HUB_OFFLINE to fetch it");
    // Only the files the engine cannot do without are asked for; a further JSON file that a fetch
    // would have taken may be absent.
    const std::vector<std::string> missing = repo.missingFiles(*commit, ctcModelFiles());
    if (!missing.empty())
        throw FetchError(Failure::NotInCache, "HF_HUB_OFFLINE is set, so nothing is downloaded, and " +
                                                  repo.snapshot(*commit).string() + " lacks " + joined(missing) +
                                                  "; unset HF_HUB_OFFLINE to fetch them");
    // The download counters keep their initial zeros.
    FetchOutcome outcome;
    outcome.folder = repo.snapshot(*commit);
    outcome.commit = *commit;
    return outcome;
}

}  // namespace vokt::reference::hub
