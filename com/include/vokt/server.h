// What an in-process server needs around its objects: the export of its
// entry points, the count that DllCanUnloadNow answers from, and the boundary
// that no exception crosses.
#ifndef VOKT_SERVER_H
#define VOKT_SERVER_H

#include <atomic>
#include <exception>
#include <new>
#include <type_traits>

#include <vokt/platform.h>

// Marks DllGetClassObject and DllCanUnloadNow (and on Windows the
// registration functions) for export. On POSIX servers build with hidden
// visibility and export exactly these; on Windows the platform headers declare
// them already and the server's .def file exports them by name.
#if defined(_WIN32)
#define VOKT_SERVER_EXPORT extern "C"
#else
#define VOKT_SERVER_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace vokt {

// Live objects (class factories included) and LockServer locks of this
// server. Each module keeps its own count: servers build with hidden
// visibility, so the count never merges with that of another module in the
// same process.
class ServerLifetime {
public:
    static void objectCreated() noexcept { ++count(); }
    static void objectDestroyed() noexcept { --count(); }
    static void lock(bool locked) noexcept {
        if (locked)
            ++count();
        else
            --count();
    }
    static long references() noexcept { return count().load(); }
    // What DllCanUnloadNow answers.
    static HRESULT canUnloadNow() noexcept { return references() == 0 ? S_OK : S_FALSE; }

private:
    static std::atomic<long>& count() noexcept {
        static std::atomic<long> value{0};
        return value;
    }
};

// The HRESULT for the exception being handled; call it only inside a catch
// block. Out of memory is E_OUTOFMEMORY, anything else E_UNEXPECTED.
inline HRESULT hresultFromCaughtException() noexcept {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// Runs `body` where a call enters the server and answers its HRESULT (S_OK
// when it returns nothing). Whatever it throws is turned into an HRESULT by
// `translate`, which is called inside the catch block, so it may rethrow to
// look at the exception (and may leave error information). Should translating
// throw too, hresultFromCaughtException has the last word. Nothing escapes.
template <class Body, class Translate>
HRESULT callAtBoundary(Body&& body, Translate&& translate) noexcept {
    try {
        try {
            if constexpr (std::is_void_v<decltype(body())>) {
                body();
                return S_OK;
            } else {
                return body();
            }
        } catch (...) {
            return translate();
        }
    } catch (...) {
        return hresultFromCaughtException();
    }
}

template <class Body>
HRESULT callAtBoundary(Body&& body) noexcept {
    return callAtBoundary(static_cast<Body&&>(body), [] { return hresultFromCaughtException(); });
}

}  // namespace vokt

#endif
