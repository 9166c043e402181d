#include "library.h"

#include <map>
#include <mutex>
#include <utility>

namespace comrt {
namespace {

// Servers are never unloaded. Objects they made can outlive every apartment
// (a caller may keep one, another thread may hold its error information, a
// static in the program may release one during exit), and a DllCanUnloadNow
// that answers S_OK only speaks for the references the server itself counts.
// Keeping the code mapped costs a few pages; unmapping it too early costs a
// crash in someone else's destructor.
//
// For the same reason the set itself is never destroyed: were it a plain
// static, exit would dlclose the servers before the program's own statics,
// which may still hold their objects, are destroyed.
struct LoadedServers {
    std::mutex mutex;
    std::map<std::string, LibraryHandle, std::less<>> byPath;
};

LoadedServers& loadedServers() {
    static LoadedServers* servers = new LoadedServers;
    return *servers;
}

void* findLoaded(LoadedServers& servers, const std::string& path) {
    std::lock_guard<std::mutex> lock(servers.mutex);
    auto it = servers.byPath.find(path);
    return it == servers.byPath.end() ? nullptr : it->second.get();
}

}  // namespace

void* loadServer(const std::string& path, std::string* reason) {
    LoadedServers& servers = loadedServers();
    if (void* handle = findLoaded(servers, path)) return handle;

    // dlopen runs the server's constructors, which may activate classes of
    // their own; the lock is not held across it.
    LibraryHandle opened(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
    if (!opened) {
        const char* error = dlerror();
        if (reason) *reason = error ? error : "the loader gave no reason";
        return nullptr;
    }
    // Another thread may have loaded the same path meanwhile; then ours is a
    // second reference to the same library and is dropped on the way out.
    std::lock_guard<std::mutex> lock(servers.mutex);
    auto [it, inserted] = servers.byPath.try_emplace(path, std::move(opened));
    (void)inserted;
    return it->second.get();
}

}  // namespace comrt
