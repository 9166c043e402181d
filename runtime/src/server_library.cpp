#include "server_library.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <utility>

namespace comrt {

ServerLibrary::ServerLibrary(ServerLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      getClassObject_(std::exchange(other.getClassObject_, nullptr)),
      canUnloadNow_(std::exchange(other.canUnloadNow_, nullptr)) {}

ServerLibrary& ServerLibrary::operator=(ServerLibrary&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, nullptr);
        getClassObject_ = std::exchange(other.getClassObject_, nullptr);
        canUnloadNow_ = std::exchange(other.canUnloadNow_, nullptr);
    }
    return *this;
}

ServerLibrary::~ServerLibrary() { close(); }

void ServerLibrary::close() noexcept {
    if (handle_) ::dlclose(handle_);
    handle_ = nullptr;
    getClassObject_ = nullptr;
    canUnloadNow_ = nullptr;
}

ServerLibrary ServerLibrary::open(const std::string& path, std::string& error) {
    ServerLibrary library;
    // RTLD_LOCAL: two servers may well define the same names, and neither
    // should bind to the other's.
    library.handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library.handle_) {
        const char* reason = ::dlerror();
        error = reason ? reason : path + ": cannot be loaded";
        return library;
    }
    // dlsym hands back object pointers; converting them to function
    // pointers is what POSIX guarantees to work.
    library.getClassObject_ = reinterpret_cast<LPFNGETCLASSOBJECT>(::dlsym(library.handle_, "DllGetClassObject"));
    library.canUnloadNow_ = reinterpret_cast<LPFNCANUNLOADNOW>(::dlsym(library.handle_, "DllCanUnloadNow"));
    return library;
}

bool ServerLibrary::can_unload_now() const { return canUnloadNow_ && canUnloadNow_() == S_OK; }

namespace {

struct ServerCache {
    std::mutex mutex;
    std::map<std::string, ServerLibrary> loaded;
};

ServerCache& cache() {
    // Never destroyed: servers must not be unloaded behind the back of
    // static destructors that may still release their objects at exit.
    static ServerCache* instance = new ServerCache();
    return *instance;
}

}  // namespace

const ServerLibrary* acquire_server(const std::string& path, std::string& error) {
    ServerCache& servers = cache();
    std::lock_guard<std::mutex> lock(servers.mutex);
    if (auto found = servers.loaded.find(path); found != servers.loaded.end()) return &found->second;
    ServerLibrary library = ServerLibrary::open(path, error);
    if (!library) return nullptr;
    return &servers.loaded.emplace(path, std::move(library)).first->second;
}

void release_unused_servers() {
    ServerCache& servers = cache();
    std::lock_guard<std::mutex> lock(servers.mutex);
    for (auto it = servers.loaded.begin(); it != servers.loaded.end();) {
        if (it->second.can_unload_now())
            it = servers.loaded.erase(it);
        else
            ++it;
    }
}

}  // namespace comrt
