#include "engine_module.h"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>

namespace vokt::eval {

std::string engineModulePath(const void* object) {
    if (object == nullptr) return {};
    // A COM object starts with the pointer to its method table, which lies
    // in the image of the library that defines the class.
    const void* table = *static_cast<const void* const*>(object);
    Dl_info info{};
    if (dladdr(table, &info) == 0 || info.dli_fname == nullptr || info.dli_fname[0] == '\0') return {};
    // The loader gives the path as it was opened; the real one says which
    // file it is when that path was relative or went through links.
    char resolved[PATH_MAX];
    if (realpath(info.dli_fname, resolved) != nullptr) return resolved;
    return info.dli_fname;
}

}  // namespace vokt::eval
