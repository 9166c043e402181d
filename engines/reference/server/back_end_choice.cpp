#include "back_end_choice.h"

#include <filesystem>
#include <system_error>

#include <vokt/reference/pocketsphinx/pocketsphinx_back_end.h>
#ifdef VOKT_REFERENCE_CTC
#include <vokt/reference/ctc/ctc_back_end.h>
#endif

namespace vokt::reference {

bool namesPocketSphinxModel(const std::string& model) {
    // A PocketSphinx model is a folder holding its model definition, mdef; a
    // neural model is a folder of the hub's files (config.json first) or a
    // model of the hub by name ("org/name"). A path to a folder that holds
    // neither is left to PocketSphinx, whose error names what is missing.
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path path(model);
    if (fs::exists(path / "mdef", error)) return true;
    if (fs::exists(path / "config.json", error)) return false;
    const bool pathLike = !model.empty() && (model[0] == '/' || model[0] == '.' || model[0] == '~');
    return pathLike || fs::is_directory(path, error);
}

std::unique_ptr<BackEnd> makeBackEnd(const Settings& settings) {
#ifdef VOKT_REFERENCE_CTC
    if (!namesPocketSphinxModel(settings.model)) return std::make_unique<ctc::CtcBackEnd>(settings);
#endif
    return std::make_unique<pocketsphinx::PocketSphinxBackEnd>(settings);
}

}  // namespace vokt::reference
