// IUnknown, written once: a COM class derives from Implements<Self, I...>
// and writes only its interfaces' own methods. QueryInterface answers
// IUnknown (always through the first interface, so that identity holds) and
// every IID that an interface in I... stands for; references are counted
// atomically, and the object deletes itself when the last one goes. Each
// object also counts in the module's ServerLifetime while it lives, which is
// what DllCanUnloadNow answers from.
//
// A class that offers an interface only some of the time declares a public
// `bool offers(REFIID riid)`: QueryInterface asks it after finding the
// interface, at the boundary, so what it throws becomes an HRESULT.
#ifndef VOKT_IMPLEMENTS_H
#define VOKT_IMPLEMENTS_H

#include <atomic>

#include <vokt/engine_description.h>
#include <vokt/platform.h>
#include <vokt/server.h>
#include <vokt/speech_engine.h>
#include <vokt/word_scores.h>

namespace vokt {

// The IIDs that a pointer to interface I answers for, besides IUnknown's: its
// own and those of the interfaces it derives from. A specialisation derives
// from IidsOf<...> with them.
template <class I>
struct InterfaceIds;

template <const IID&... Iids>
struct IidsOf {
    static bool contain(REFIID riid) { return (IsEqualGUID(riid, Iids) || ...); }
};

template <>
struct InterfaceIds<IClassFactory> : IidsOf<IID_IClassFactory> {};
template <>
struct InterfaceIds<ISupportErrorInfo> : IidsOf<IID_ISupportErrorInfo> {};
template <>
struct InterfaceIds<IErrorInfo> : IidsOf<IID_IErrorInfo> {};
template <>
struct InterfaceIds<ICreateErrorInfo> : IidsOf<IID_ICreateErrorInfo> {};
template <>
struct InterfaceIds<ISpeechEngine> : IidsOf<IID_IDispatch, kSpeechEngineIid> {};
template <>
struct InterfaceIds<IEngineDescription> : IidsOf<kEngineDescriptionIid> {};
template <>
struct InterfaceIds<IWordScores> : IidsOf<kWordScoresIid> {};

template <class Self, class First, class... Rest>
class Implements : public First, public Rest... {
public:
    Implements(const Implements&) = delete;
    Implements& operator=(const Implements&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) final {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        return callAtBoundary([&]() -> HRESULT {
            void* found = IsEqualGUID(riid, IID_IUnknown) ? static_cast<IUnknown*>(static_cast<First*>(this))
                                                          : find<First, Rest...>(riid);
            if (!found || !static_cast<Self*>(this)->offers(riid)) return E_NOINTERFACE;
            AddRef();
            *ppv = found;
            return S_OK;
        });
    }
    ULONG STDMETHODCALLTYPE AddRef() final { return references_.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG STDMETHODCALLTYPE Release() final {
        const ULONG left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete static_cast<Self*>(this);
        return left;
    }

    // Every interface, always; a class hides this with its own.
    bool offers(REFIID) const noexcept { return true; }

protected:
    // The creator holds the first reference.
    Implements() noexcept { ServerLifetime::objectCreated(); }
    ~Implements() { ServerLifetime::objectDestroyed(); }

private:
    template <class I, class... More>
    void* find(REFIID riid) noexcept {
        if (InterfaceIds<I>::contain(riid)) return static_cast<I*>(static_cast<Self*>(this));
        if constexpr (sizeof...(More) > 0) {
            return find<More...>(riid);
        } else {
            return nullptr;
        }
    }

    std::atomic<ULONG> references_{1};
};

}  // namespace vokt

#endif
