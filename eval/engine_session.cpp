/*
 * Creates the engine from its ProgID in two steps, class id first and then the object, and turns a
 * failure of either into one line of text. The constructor reports through failure_ and an empty
 * engine_ instead of throwing EngineError.
 */
#include "engine_session.h"

#include "engine/engine_error.h"
#include "engine/engine_string.h"

namespace vokt::eval {

std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    const char* const kSpace = " \t\v\f";
    const std::size_t first = text.find_first_not_of(kSpace);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

EngineSession::EngineSession(const std::string& progId) {
    std::optional<CreationFailure> failure;
    try {
        const UniqueBstr name = toEngineString(progId, "CLSIDFromProgID");
        CLSID clsid{};
        HRESULT hr = CLSIDFromProgID(name.get(), &clsid);
        if (FAILED(hr)) {
            failure = CreationFailure{"CLSIDFromProgID", hr, takeErrorDescription()};
        } else {
            hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, kSpeechEngineIid, engine_.putVoid());
            // Success without an object counts as a failure too, but then there is no error
            // description to take.
            if (FAILED(hr) || !engine_) {
                engine_.reset();
                failure = CreationFailure{"CoCreateInstance", hr,
                                          FAILED(hr) ? takeErrorDescription() : std::string()};
            }
        }
    } catch (const EngineError& error) {
        failure = CreationFailure{error.operation(), error.hresult(), error.description()};
    }
    if (failure)
        failure_ = "the speech engine \"" + progId + "\" is not available: " +
                   oneLine(describeCreationFailure(*failure));
}

void EngineSession::close() noexcept {
    // The engine must be released while its thread is still in the apartment.
    engine_.reset();
    apartment_.leave();
}

}  // namespace vokt::eval
