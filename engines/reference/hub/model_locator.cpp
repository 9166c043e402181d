/*
 * Sorts the setting into a folder or a hub name and resolves each by its own route: a folder is
 * checked on the spot and its name is not looked up in the caches. For a hub name, each cache in
 * turn maps the revision to a commit and the commit to a snapshot, and the first complete snapshot
 * ends the search. Snapshots that lack files are noted on the way, so that the final error can
 * tell a partial copy from an absent one. A BadModelName from the parser is turned into the same
 * ModelMissing error that the other failures here carry.
 */
#include <vokt/reference/hub/model_locator.h>

#include <system_error>

#include <vokt/reference/hub/cache_folders.h>
#include <vokt/reference/hub/model_name.h>
#include <vokt/reference/hub/repo_folder.h>
#include <vokt/reference/operation_error.h>

namespace vokt::reference::hub {
namespace {

std::string joined(const std::vector<std::string>& items, const char* separator = ", ") {
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : separator) + item;
    return text;
}

// Needs a non-empty `spec`, since front() of an empty string is undefined; locate turns "" away
// first. A relative path such as "models/ctc" counts only while that folder exists, and then wins
// over a hub model of the same name.
bool looksLikeFolder(const std::string& spec) {
    if (spec.front() == '/' || spec.front() == '.') return true;
    // With an error code, a path that can't be examined gives false instead of a filesystem_error.
    std::error_code error;
    return std::filesystem::is_directory(spec, error);
}

LocatedModel fromFolder(const std::string& spec, const std::vector<std::string>& requiredFiles) {
    std::error_code error;
    if (!std::filesystem::is_directory(spec, error))
        throw OperationError(ErrorKind::ModelMissing, "the model folder " + quoted(spec) + " does not exist");
    // Gathered in full before throwing, so that one message lists every absent file.
    std::vector<std::string> missing;
    for (const std::string& file : requiredFiles)
        if (!std::filesystem::is_regular_file(std::filesystem::path(spec) / file, error)) missing.push_back(file);
    if (!missing.empty())
        throw OperationError(ErrorKind::ModelMissing, "the model folder " + quoted(spec) + " lacks " + joined(missing) +
                                                          " (a CTC model's folder holds " + joined(requiredFiles) +
                                                          ")");
    LocatedModel located;
    located.folder = spec;
    return located;
}

// The hub model that `spec` names; the engine's own error when it names none.
ModelName hubName(const std::string& spec) {
    try {
        return parseModelName(spec);
    } catch (const BadModelName& e) {
        throw OperationError(ErrorKind::ModelMissing, "the model " + quoted(spec) +
                                                          " is neither a folder nor a model on the hub (org/name, "
                                                          "optionally @revision): " +
                                                          e.what());
    }
}

}  // namespace

const std::vector<std::string>& ctcModelFiles() {
    // Built on the first call and kept for the life of the process, so the reference handed out
    // stays valid.
    static const std::vector<std::string> files{"config.json", "preprocessor_config.json", "vocab.json",
                                                "model.safetensors"};
    return files;
}

LocatedModel locate(const std::string& spec, const std::vector<std::filesystem::path>& caches,
                    const std::vector<std::string>& requiredFiles) {
    if (spec.empty()) throw OperationError(ErrorKind::ModelMissing, "no acoustic model is set");
    if (looksLikeFolder(spec)) return fromFolder(spec, requiredFiles);
    const ModelName name = hubName(spec);
    std::vector<std::string> searched;
    std::vector<std::string> incomplete;
    for (const std::filesystem::path& cache : caches) {
        searched.push_back(cache.string());
        const RepoFolder repo(cache, name);
        const std::optional<std::string> commit = repo.commitOf(name.revision);
        // A revision that is itself a commit gets past this without a ref; the file check below
        // then decides.
        if (!commit) continue;
        const std::vector<std::string> missing = repo.missingFiles(*commit, requiredFiles);
        if (missing.empty()) return LocatedModel{repo.snapshot(*commit), name.repo, name.revision, *commit, cache};
        // Not an error yet: a later cache may hold a complete copy.
        incomplete.push_back(repo.snapshot(*commit).string() + " lacks " + joined(missing));
    }
    std::string description =
        "the model " + name.text() + " is not in the model cache (searched " + joined(searched) + ")";
    if (!incomplete.empty()) description += "; " + joined(incomplete, "; ");
    description += "; fetch it with \"" + std::string(kFetchCommand) + " " + name.text() +
                   "\", or for every user of the machine with \"sudo " + kFetchCommand + " --system " + name.text() +
                   "\"";
    throw OperationError(ErrorKind::ModelMissing, description);
}

LocatedModel locate(const std::string& spec) { return locate(spec, searchedCacheFolders()); }

}  // namespace vokt::reference::hub
