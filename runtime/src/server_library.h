// In-process servers: shared objects loaded on first use and kept until the
// last apartment in the process closes and the server agrees to go.
#ifndef COMRT_SERVER_LIBRARY_H
#define COMRT_SERVER_LIBRARY_H

#include <comrt/com.h>

#include <string>

namespace comrt {

// One loaded server; unloading it is the holder's job.
class ServerLibrary {
public:
    ServerLibrary() = default;
    ServerLibrary(const ServerLibrary&) = delete;
    ServerLibrary& operator=(const ServerLibrary&) = delete;
    ServerLibrary(ServerLibrary&& other) noexcept;
    ServerLibrary& operator=(ServerLibrary&& other) noexcept;
    ~ServerLibrary();

    // Loads the server at `path` with every symbol bound up front, so that a
    // server needing something the runtime lacks fails here, with the
    // loader's reason in `error`, rather than at some later call.
    static ServerLibrary open(const std::string& path, std::string& error);

    explicit operator bool() const { return handle_ != nullptr; }
    LPFNGETCLASSOBJECT get_class_object() const { return getClassObject_; }
    // True only for a server that exports DllCanUnloadNow and says yes.
    bool can_unload_now() const;

private:
    void close() noexcept;

    void* handle_ = nullptr;
    LPFNGETCLASSOBJECT getClassObject_ = nullptr;
    LPFNCANUNLOADNOW canUnloadNow_ = nullptr;
};

// The servers loaded so far, shared by every thread. `acquire` returns null
// when the server cannot be loaded, with the reason in `error`; the server
// stays owned by the cache.
const ServerLibrary* acquire_server(const std::string& path, std::string& error);

// Unloads every cached server that agrees to unload.
void release_unused_servers();

}  // namespace comrt

#endif
