#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include <vokt/platform.h>

#include "host.h"

namespace scripted {

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::optional<std::u16string> environmentText(const char* name) {
    const std::optional<std::string> value = environment(name);
    if (!value) return std::nullopt;
    if (value->empty()) return std::u16string();
    const int n = MultiByteToWideChar(CP_UTF8, 0, value->data(), static_cast<int>(value->size()), nullptr, 0);
    std::u16string text(n > 0 ? static_cast<std::size_t>(n) : 0, u'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, value->data(), static_cast<int>(value->size()), &text[0], n);
    return text;
}

void appendToFileNamedBy(const char* pathVariable, const std::string& bytes) {
    const char* path = std::getenv(pathVariable);
    if (path == nullptr || *path == '\0') return;
    if (std::FILE* f = std::fopen(path, "ab")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

bool fileNamedByExists(const char* pathVariable) {
    const char* path = std::getenv(pathVariable);
    struct stat status;
    return path != nullptr && *path != '\0' && stat(path, &status) == 0;
}

}  // namespace scripted
