// The engine's own settings: where the acoustic model and the pronunciation
// dictionary are, and which ALSA device records. They come from environment
// variables so that an operator can point the engine at another model or
// microphone without rebuilding; unset or empty variables mean the defaults
// of the Debian packages.
#ifndef VOKT_REFERENCE_SETTINGS_H
#define VOKT_REFERENCE_SETTINGS_H

#include <functional>
#include <string>

namespace vokt::reference {

inline constexpr char kModelVariable[] = "VOKT_REFERENCE_MODEL";
inline constexpr char kDictionaryVariable[] = "VOKT_REFERENCE_DICT";
inline constexpr char kCaptureDeviceVariable[] = "VOKT_REFERENCE_CAPTURE_DEVICE";

inline constexpr char kDefaultModel[] = "/usr/share/pocketsphinx/model/en-us/en-us";
inline constexpr char kDefaultDictionary[] = "/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict";
inline constexpr char kDefaultCaptureDevice[] = "default";

struct Settings {
    std::string model = kDefaultModel;            // acoustic model folder
    std::string dictionary = kDefaultDictionary;  // CMU-style pronunciation dictionary
    std::string captureDevice = kDefaultCaptureDevice;

    // lookup answers a variable's value or null; fromEnvironment uses getenv.
    static Settings fromLookup(const std::function<const char*(const char*)>& lookup);
    static Settings fromEnvironment();
};

}  // namespace vokt::reference

#endif
