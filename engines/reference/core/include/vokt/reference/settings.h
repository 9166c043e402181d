// The engine's own settings: which acoustic model it listens with (a model
// of the hub by name, a folder of one, or a PocketSphinx model folder) and
// how it runs, the pronunciation dictionary of a PocketSphinx model, and
// which ALSA device records. They come from environment variables so that
// an operator can point the engine at another model or microphone without
// rebuilding; unset or empty variables mean the defaults.
#ifndef VOKT_REFERENCE_SETTINGS_H
#define VOKT_REFERENCE_SETTINGS_H

#include <functional>
#include <string>

namespace vokt::reference {

inline constexpr char kModelVariable[] = "VOKT_REFERENCE_MODEL";
inline constexpr char kDictionaryVariable[] = "VOKT_REFERENCE_DICT";
inline constexpr char kCaptureDeviceVariable[] = "VOKT_REFERENCE_CAPTURE_DEVICE";
inline constexpr char kPrecisionVariable[] = "VOKT_REFERENCE_PRECISION";
inline constexpr char kThreadsVariable[] = "VOKT_REFERENCE_THREADS";

// The neural model, found in the hub's cache by name (vokt-model fetches
// it), tells a right word from a wrong one on learners' speech far better
// than Debian's PocketSphinx model, which stays one setting away: a folder
// holding a PocketSphinx model (its mdef) chooses PocketSphinx.
inline constexpr char kDefaultModel[] = "facebook/wav2vec2-base-960h";
inline constexpr char kPocketSphinxModel[] = "/usr/share/pocketsphinx/model/en-us/en-us";
inline constexpr char kDefaultDictionary[] = "/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict";
inline constexpr char kDefaultCaptureDevice[] = "default";

struct Settings {
    std::string model = kDefaultModel;            // hub model name, or a model folder
    std::string dictionary = kDefaultDictionary;  // CMU-style pronunciation dictionary
    std::string captureDevice = kDefaultCaptureDevice;
    // How a neural model runs: "int8" (its transformer's linear layers
    // quantized) or "fp32", on this many threads. One thread by default:
    // vokt-eval runs an engine per worker, one worker a core.
    std::string precision = "int8";
    int threads = 1;

    // lookup answers a variable's value or null; fromEnvironment uses getenv.
    static Settings fromLookup(const std::function<const char*(const char*)>& lookup);
    static Settings fromEnvironment();
};

}  // namespace vokt::reference

#endif
