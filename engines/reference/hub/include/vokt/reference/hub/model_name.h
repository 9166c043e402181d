// A model on the hub, as the engine's setting and vokt-model name it:
// "org/name" (or a bare "name", the hub's oldest models), optionally followed
// by "@revision", a branch, a tag or a commit. The same rules as the hub's
// own client, so that a name either side takes names the same model folder.
#ifndef VOKT_REFERENCE_HUB_MODEL_NAME_H
#define VOKT_REFERENCE_HUB_MODEL_NAME_H

#include <stdexcept>
#include <string>

namespace vokt::reference::hub {

inline constexpr char kDefaultRevision[] = "main";

struct ModelName {
    std::string repo;                         // "facebook/wav2vec2-base-960h"
    std::string revision = kDefaultRevision;  // as given, or "main"

    // The model's folder in a cache: "models--facebook--wav2vec2-base-960h".
    std::string folderName() const;
    // "facebook/wav2vec2-base-960h", with "@revision" when it is not main.
    std::string text() const;
};

// A text that names no model; what() says what is wrong with it.
class BadModelName : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// The name; throws BadModelName.
ModelName parseModelName(const std::string& text);

// A revision that names a commit itself: 40 lower-case hexadecimal digits.
bool isCommitHash(const std::string& revision);

}  // namespace vokt::reference::hub

#endif
