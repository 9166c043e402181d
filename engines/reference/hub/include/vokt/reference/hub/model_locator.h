// How the engine turns its model setting into a folder to load. The setting
// is either a folder (used as it is) or a model on the hub, "org/name" with
// an optional "@revision", which is looked up in the user's cache, then in
// the system-wide one. Nothing here touches the network: a model that no
// cache holds is an error that names the command that fetches it, so that a
// call into the engine never stalls on a download of hundreds of megabytes.
#ifndef VOKT_REFERENCE_HUB_MODEL_LOCATOR_H
#define VOKT_REFERENCE_HUB_MODEL_LOCATOR_H

#include <filesystem>
#include <string>
#include <vector>

namespace vokt::reference::hub {

// The command that fills a cache, as messages name it.
inline constexpr char kFetchCommand[] = "vokt-model fetch";

// The files the engine reads of a CTC acoustic model; a folder or snapshot
// that lacks one of them is not a model it can load.
const std::vector<std::string>& ctcModelFiles();

struct LocatedModel {
    std::filesystem::path folder;  // the snapshot's folder, or the folder given
    std::string repo;              // "facebook/wav2vec2-base-960h"; empty for a folder given
    std::string revision;          // the revision asked for ("main"); empty for a folder given
    std::string commit;            // the commit it stands for; empty for a folder given
    std::filesystem::path cache;   // the cache it was found in; empty for a folder given
};

// `spec` is a folder when it starts with "/" or "." or names a folder that
// exists; otherwise a hub name. The caches are searched in order; a snapshot
// that lacks one of `requiredFiles` is passed over. Throws OperationError
// (ModelMissing) when no folder or cache holds the model; the description
// names the folders searched, what an incomplete snapshot lacks, and the
// vokt-model command that fetches it.
LocatedModel locate(const std::string& spec, const std::vector<std::filesystem::path>& caches,
                    const std::vector<std::string>& requiredFiles = ctcModelFiles());
// The same in searchedCacheFolders() of the process's environment.
LocatedModel locate(const std::string& spec);

}  // namespace vokt::reference::hub

#endif
