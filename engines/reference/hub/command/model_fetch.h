// A model's revision into a cache, the hub client's way: the revision asked
// the hub for its commit and files, the files that the engine reads chosen
// (the JSON files at the top of the tree and model.safetensors; never the
// PyTorch, TensorFlow, Flax or ONNX weights), each brought into blobs/ and
// verified, then linked from snapshots/<commit>/, and refs/<revision> written
// last, so that a cache never names a commit whose files are not all there.
#ifndef VOKT_MODEL_MODEL_FETCH_H
#define VOKT_MODEL_MODEL_FETCH_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <vokt/reference/hub/model_name.h>

#include "file_modes.h"
#include "http_transport.h"
#include "network_settings.h"
#include "progress_bar.h"

namespace vokt::reference::hub {

struct FetchTarget {
    std::filesystem::path cache;
    FileModes modes;  // shared for the system-wide cache
};

struct FetchOutcome {
    std::filesystem::path folder;  // the snapshot
    std::string commit;
    std::size_t filesDownloaded = 0;
    std::uint64_t bytesDownloaded = 0;
};

// Which of a commit's files a fetch takes.
std::vector<std::string> selectedFiles(const std::vector<std::string>& files);

class ModelFetch {
public:
    ModelFetch(HttpTransport& transport, const NetworkSettings& settings, ProgressBar& progress);

    // Throws FetchError.
    FetchOutcome fetch(const ModelName& model, const FetchTarget& target);

private:
    HttpTransport& transport_;
    NetworkSettings settings_;
    ProgressBar& progress_;
};

// What HF_HUB_OFFLINE allows: the revision as the cache already has it.
// Throws FetchError (NotInCache) when the cache lacks it or a file of it.
FetchOutcome fetchFromCache(const ModelName& model, const FetchTarget& target);

}  // namespace vokt::reference::hub

#endif
