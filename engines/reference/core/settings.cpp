/*
 * Builds the settings by starting from the defaults and replacing those for which the lookup gives
 * a value that is not empty.
 */
#include <vokt/reference/settings.h>

#include <cstdlib>

namespace vokt::reference {

Settings Settings::fromLookup(const std::function<const char*(const char*)>& lookup) {
    Settings settings;
    auto take = [&](const char* name, std::string& into) {
        const char* value = lookup(name);
        if (value && *value) into = value;
    };
    take(kModelVariable, settings.model);
    take(kDictionaryVariable, settings.dictionary);
    take(kCaptureDeviceVariable, settings.captureDevice);
    take(kPrecisionVariable, settings.precision);
    std::string threads;
    take(kThreadsVariable, threads);
    if (!threads.empty()) {
        // A count that is no number, or below one, runs on one thread.
        char* end = nullptr;
        const long n = std::strtol(threads.c_str(), &end, 10);
        // The whole text must be the number: "8" gives 8, while "4x", "0" and "300" give 1.
        // Overflowing input is clamped by strtol to the limits of long and so falls outside the
        // range too, which keeps the cast to int exact.
        settings.threads = end && *end == '\0' && n >= 1 && n <= 256 ? static_cast<int>(n) : 1;
    }
    return settings;
}

Settings Settings::fromEnvironment() {
    return fromLookup([](const char* name) { return std::getenv(name); });
}

}  // namespace vokt::reference
