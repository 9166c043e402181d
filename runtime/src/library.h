// Shared libraries opened with dlopen, and the process-wide set of in-process
// servers that activation has loaded.
#ifndef COMRT_LIBRARY_H
#define COMRT_LIBRARY_H

#include <dlfcn.h>

#include <string>

namespace comrt {

// One dlopen reference, closed when the holder lets go of it.
class LibraryHandle {
public:
    LibraryHandle() = default;
    explicit LibraryHandle(void* adopted) noexcept : handle_(adopted) {}
    LibraryHandle(const LibraryHandle&) = delete;
    LibraryHandle& operator=(const LibraryHandle&) = delete;
    LibraryHandle(LibraryHandle&& other) noexcept : handle_(other.release()) {}
    LibraryHandle& operator=(LibraryHandle&& other) noexcept {
        if (this != &other) {
            close();
            handle_ = other.release();
        }
        return *this;
    }
    ~LibraryHandle() { close(); }

    void* get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return handle_ != nullptr; }
    void* release() noexcept {
        void* h = handle_;
        handle_ = nullptr;
        return h;
    }

private:
    void close() noexcept {
        if (handle_) dlclose(handle_);
        handle_ = nullptr;
    }
    void* handle_ = nullptr;
};

// The dlopen handle of the server at path, loaded with RTLD_NOW | RTLD_LOCAL
// on first use and reused afterwards. A server, once loaded, stays loaded
// until the process ends. On failure: null, with the loader's reason in
// *reason.
void* loadServer(const std::string& path, std::string* reason);

}  // namespace comrt

#endif
