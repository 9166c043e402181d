/*
 * Fills Settings from three named variables, through a lookup function that the process
 * environment is one source for.
 */
#include <vokt/reference/settings.h>

#include <cstdlib>

namespace vokt::reference {

Settings Settings::fromLookup(const std::function<const char*(const char*)>& lookup) {
    Settings settings;
    // A null or empty value leaves the member as Settings initialised it, so an empty variable
    // cannot blank a path.
    auto take = [&](const char* name, std::string& into) {
        const char* value = lookup(name);
        if (value && *value) into = value;
    };
    take(kModelVariable, settings.model);
    take(kDictionaryVariable, settings.dictionary);
    take(kCaptureDeviceVariable, settings.captureDevice);
    return settings;
}

Settings Settings::fromEnvironment() {
    return fromLookup([](const char* name) { return std::getenv(name); });
}

}  // namespace vokt::reference
