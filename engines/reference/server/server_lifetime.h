// What DllCanUnloadNow asks: are any of the server's objects alive, or is the
// server locked by a class factory's LockServer?
#ifndef VOKT_REFERENCE_SERVER_LIFETIME_H
#define VOKT_REFERENCE_SERVER_LIFETIME_H

#include <atomic>

namespace vokt::reference {

class ServerLifetime {
public:
    static void objectCreated() noexcept { ++count(); }
    static void objectDestroyed() noexcept { --count(); }
    static void lock() noexcept { ++count(); }
    static void unlock() noexcept { --count(); }
    static bool inUse() noexcept { return count() > 0; }

private:
    static std::atomic<long>& count() noexcept {
        static std::atomic<long> value{0};
        return value;
    }
};

}  // namespace vokt::reference

#endif
