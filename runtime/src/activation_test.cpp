/*
 * Runs CoCreateInstance and CLSIDFromProgID end to end, from a registry file in a scratch folder
 * through the loader to a real shared library. The fixture points COMRT_REGISTRY at that file and
 * enters an apartment before each test body, since activation needs both. Failures are judged by
 * the status, by the cleared out parameter and, for load failures and unknown ProgIDs, by the
 * thread's error information. The loaded server itself is asked how many objects are still alive,
 * which shows references that were not released.
 */
#include <comrt/com.h>

#include <dlfcn.h>

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <vokt/bstr.h>
#include <vokt/com_ptr.h>

#include <comrt/test/support.h>
#include <comrt/test/test_server.h>

#include "library.h"

namespace {

using comrt::test::ApartmentScope;
using comrt::test::kEchoClsid;
using comrt::test::kIidEcho;
using comrt::test::ScopedEnv;
using comrt::test::writeFile;
using vokt::ComPtr;
using vokt::UniqueBstr;
using vokt::test::ScratchFolder;

// Registered, but not a class the test server knows.
constexpr CLSID kUnavailable = {0x6A0C2E51, 0x3B7D, 0x4F19, {0x9E, 0x2A, 0x5C, 0x8D, 0x1F, 0x4B, 0x7A, 0x10}};
// The last byte ties each constant to its line in SetUp: 0x11 here is the CLSID ending in 7A11. If
// the two drift apart, the lookup answers REGDB_E_CLASSNOTREG before the loader is ever tried.
constexpr CLSID kMissingLibrary = {0x6A0C2E51, 0x3B7D, 0x4F19, {0x9E, 0x2A, 0x5C, 0x8D, 0x1F, 0x4B, 0x7A, 0x11}};
constexpr CLSID kNotElf = {0x6A0C2E51, 0x3B7D, 0x4F19, {0x9E, 0x2A, 0x5C, 0x8D, 0x1F, 0x4B, 0x7A, 0x12}};
constexpr CLSID kNoEntryPoint = {0x6A0C2E51, 0x3B7D, 0x4F19, {0x9E, 0x2A, 0x5C, 0x8D, 0x1F, 0x4B, 0x7A, 0x13}};
constexpr CLSID kUnregistered = {0x6A0C2E51, 0x3B7D, 0x4F19, {0x9E, 0x2A, 0x5C, 0x8D, 0x1F, 0x4B, 0x7A, 0xFF}};

// The blank shows that a path reaches the loader and the error text whole.
constexpr char kMissingPath[] = "/nonexistent-comrt-test/missing server.so";

// Out parameters start from this non-null value, which is never dereferenced, so a call that
// forgets to clear them cannot pass unnoticed.
void* const kGarbage = reinterpret_cast<void*>(0x1);

// Stands for an aggregating outer object; the server must refuse it.
struct Outer : IUnknown {
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The only instance lives on a test's stack, so the counts are fixed and Release deletes
    // nothing.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

comrt::test::LiveObjectsFunction liveObjects() {
    // RTLD_NOLOAD yields a handle only when the library is already in the process. An activation
    // must therefore have loaded the server first, or the result is null.
    comrt::LibraryHandle server(dlopen(COMRT_TEST_SERVER, RTLD_NOW | RTLD_NOLOAD));
    if (!server) return nullptr;
    // The runtime keeps its own reference, so the function outlives ours.
    return reinterpret_cast<comrt::test::LiveObjectsFunction>(dlsym(server.get(), comrt::test::kLiveObjectsSymbol));
}

// A registry that names the test server under several guises, inside an
// apartment.
class Activation : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(dir_ / "not an elf.so", "this is text, not a shared object\n");
        // The path runs to the end of its line, blanks included, and a relative one starts from
        // the registry's folder. AnUnknownProgIdSaysWhichRegistriesWereRead expects these names in
        // this order, four listed and the fifth counted as "1 more", so a line added here changes
        // that text.
        writeFile(dir_ / "registry",
                  "Comrt.Test.Echo {6A0C2E51-3B7D-4F19-9E2A-5C8D1F4B7A01} " COMRT_TEST_SERVER "\n"
                  "Comrt.Test.Unavailable {6A0C2E51-3B7D-4F19-9E2A-5C8D1F4B7A10} " COMRT_TEST_SERVER "\n"
                  "Comrt.Test.Missing {6A0C2E51-3B7D-4F19-9E2A-5C8D1F4B7A11} " +
                      std::string(kMissingPath) +
                      "\n"
                      "Comrt.Test.NotElf {6A0C2E51-3B7D-4F19-9E2A-5C8D1F4B7A12} not an elf.so\n"
                      "Comrt.Test.NoEntry {6A0C2E51-3B7D-4F19-9E2A-5C8D1F4B7A13} " COMRT_TEST_NOT_A_SERVER "\n");
        SetErrorInfo(0, nullptr);
    }
    void TearDown() override { SetErrorInfo(0, nullptr); }

    // The description of the thread's pending error information.
    std::string errorDescription() {
        IErrorInfo* raw = nullptr;
        if (GetErrorInfo(0, &raw) != S_OK) return "(no error information)";
        // GetErrorInfo hands its reference to the caller, so it is adopted without a further
        // AddRef.
        auto info = ComPtr<IErrorInfo>::adopt(raw);
        UniqueBstr description;
        info->GetDescription(description.put());
        // A UTF-16 unit takes at most three UTF-8 bytes, and a surrogate pair takes four for two
        // units, so 10 units fit in 30 bytes. The resize then cuts the buffer to the bytes
        // actually written.
        std::string narrow(description.length() * 3, '\0');
        narrow.resize(static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, description.get(),
                                                              static_cast<int>(description.length()), narrow.data(),
                                                              static_cast<int>(narrow.size()), nullptr, nullptr)));
        return narrow;
    }

    // The order matters: registry_ is initialised from dir_, and destruction runs backwards,
    // leaving the apartment before the folder goes.
    ScratchFolder dir_;
    ScopedEnv registry_{"COMRT_REGISTRY", dir_ / "registry"};
    ApartmentScope apartment_;
};

void expectEchoWorks() {
    ComPtr<IEcho> echo;
    ASSERT_EQ(CoCreateInstance(kEchoClsid, nullptr, CLSCTX_INPROC_SERVER, kIidEcho, echo.putVoid()), S_OK);
    ASSERT_TRUE(echo);
    UniqueBstr in(SysAllocString(u"bonjour")), out;
    ASSERT_EQ(echo->Echo(in.get(), out.put()), S_OK);
    EXPECT_EQ(out.view(), u"bonjour");

    // Asked for only now, because the creation above is what guarantees a loaded server.
    auto live = liveObjects();
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live(), 1);  // the object only: the factory is gone
    echo.reset();
    EXPECT_EQ(live(), 0);
}

TEST_F(Activation, CreatesTheObjectAndReleasesTheFactory) { expectEchoWorks(); }

TEST_F(Activation, FindsTheServerRelativeToTheRegistryThroughBlanks) {
    std::filesystem::create_directories(dir_ / "servers dir");
    std::filesystem::create_symlink(COMRT_TEST_SERVER, dir_ / "servers dir/echo server.so");
    // Taken from the registry's own folder, this path leads out of "relative" and into "servers
    // dir"; taken from the working directory it would miss the link.
    writeFile(dir_ / "relative/registry",
              "Comrt.Test.Echo {6A0C2E51-3B7D-4F19-9E2A-5C8D1F4B7A01} ../servers dir/echo server.so\n");
    ScopedEnv relative("COMRT_REGISTRY", dir_ / "relative/registry");
    expectEchoWorks();
}

TEST_F(Activation, AnyContextThatIncludesInProcessServersWorks) {
    // The context is tested for one bit, not for equality, so masks that also allow other kinds of
    // server must pass.
    for (DWORD context : {CLSCTX_INPROC_SERVER, CLSCTX_INPROC, CLSCTX_SERVER, CLSCTX_ALL}) {
        SCOPED_TRACE(context);
        ComPtr<IUnknown> object;
        EXPECT_EQ(CoCreateInstance(kEchoClsid, nullptr, context, IID_IUnknown, object.putVoid()), S_OK);
        EXPECT_TRUE(object);
    }
}

TEST_F(Activation, FailuresLeaveNoObject) {
    Outer outer;
    // The cases stop at different depths: the first two before any library is loaded, the third in
    // DllGetClassObject, the last two in the factory's CreateInstance. Aggregation asks for
    // IID_IUnknown, the one interface COM allows there, so the outer object alone causes the
    // refusal.
    const struct {
        const char* what;
        const CLSID& clsid;
        IUnknown* outer;
        DWORD context;
        const IID& iid;
        HRESULT expected;
    } cases[] = {
        {"unregistered CLSID", kUnregistered, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, REGDB_E_CLASSNOTREG},
        {"out-of-process context", kEchoClsid, nullptr, CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER, IID_IUnknown,
         REGDB_E_CLASSNOTREG},
        {"class the server lacks", kUnavailable, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
         CLASS_E_CLASSNOTAVAILABLE},
        {"interface the object lacks", kEchoClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, E_NOINTERFACE},
        {"aggregation refused", kEchoClsid, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown, CLASS_E_NOAGGREGATION},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        void* object = kGarbage;
        EXPECT_EQ(CoCreateInstance(c.clsid, c.outer, c.context, c.iid, &object), c.expected);
        EXPECT_EQ(object, nullptr);
    }
    EXPECT_EQ(CoCreateInstance(kEchoClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr), E_POINTER);
    // The later cases above have loaded the server, so its counter can be reached.
    auto live = liveObjects();
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live(), 0);
}

// The loader's own words, and the path, reach the caller through
// GetErrorInfo.
TEST_F(Activation, LoadFailuresExplainThemselves) {
    // Drops any older message. The text is then copied at once, because a later loader call may
    // overwrite it, and taking it from the loader spares the test from fixing its wording.
    dlerror();
    EXPECT_EQ(dlopen(kMissingPath, RTLD_NOW | RTLD_LOCAL), nullptr);
    const std::string missingReason = dlerror();

    const struct {
        const char* what;
        const CLSID& clsid;
        HRESULT expected;
        std::string path, reason;
    } cases[] = {
        {"missing library", kMissingLibrary, CO_E_DLLNOTFOUND, kMissingPath, missingReason},
        {"not a shared object", kNotElf, CO_E_DLLNOTFOUND, dir_ / "not an elf.so", "not an elf.so"},
        {"no DllGetClassObject", kNoEntryPoint, CO_E_ERRORINDLL, COMRT_TEST_NOT_A_SERVER, "DllGetClassObject"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (int attempt = 0; attempt < 2; ++attempt) {  // a failed load is not cached as a success
            void* object = kGarbage;
            EXPECT_EQ(CoCreateInstance(c.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), c.expected);
            EXPECT_EQ(object, nullptr);
            // Reading the error information also clears it, so the second attempt passes only if
            // it reported its failure anew.
            const std::string description = errorDescription();
            EXPECT_NE(description.find(c.path), std::string::npos) << description;
            EXPECT_NE(description.find(c.reason), std::string::npos) << description;
        }
    }
}

TEST_F(Activation, NeedsAnApartmentOnTheCallingThread) {
    // The apartment count is per thread, so this one starts at zero although the fixture's thread
    // is inside. The class is registered, which leaves the apartment as the only reason to fail.
    std::thread([] {
        void* object = kGarbage;
        EXPECT_EQ(CoCreateInstance(kEchoClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
                  CO_E_NOTINITIALIZED);
        EXPECT_EQ(object, nullptr);
    }).join();
}

TEST_F(Activation, ProgIdsResolveThroughTheRegistry) {
    CLSID clsid = kUnregistered;
    // The spelling differs from the registered one in case alone, so the match must ignore case.
    EXPECT_EQ(CLSIDFromProgID(u"comrt.test.ECHO", &clsid), S_OK);
    EXPECT_EQ(clsid, kEchoClsid);

    // A prefix and a trailing blank show that the whole name must match. The empty text and the
    // unpaired surrogate are refused before the registry is read.
    for (const char16_t* unknown : {u"Comrt.Test", u"", u"Comrt.Test.Echo ", u"Comrt.Test.\xD800"}) {
        clsid = kEchoClsid;
        EXPECT_EQ(CLSIDFromProgID(unknown, &clsid), CO_E_CLASSSTRING);
        EXPECT_EQ(clsid, GUID_NULL);
    }
    EXPECT_EQ(CLSIDFromProgID(nullptr, &clsid), E_INVALIDARG);
    EXPECT_EQ(CLSIDFromProgID(u"Comrt.Test.Echo", nullptr), E_INVALIDARG);
}

// A ProgID that no registry names leaves behind where it was looked for.
TEST_F(Activation, AnUnknownProgIdSaysWhichRegistriesWereRead) {
    const std::string registry = dir_ / "registry";
    const struct {
        const char* what;
        std::string named;
        std::string state;
    } cases[] = {
        {"named file", registry,
         "registers Comrt.Test.Echo, Comrt.Test.Unavailable, Comrt.Test.Missing, "
         "Comrt.Test.NotElf and 1 more"},
        {"named file missing", registry + ".missing", "does not exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The variable is read anew on each lookup, so this setting replaces the fixture's for one
        // round.
        ScopedEnv named("COMRT_REGISTRY", c.named);
        CLSID clsid;
        // The name ends in a digit zero, a near miss of a registered one.
        EXPECT_EQ(CLSIDFromProgID(u"Comrt.Test.Ech0", &clsid), CO_E_CLASSSTRING);
        EXPECT_EQ(errorDescription(), "The registry sources read, in this order:\n  COMRT_REGISTRY=" + c.named + ": " +
                                          c.state +
                                          "; no other source is read while COMRT_REGISTRY is set\n"
                                          "None of them names \"Comrt.Test.Ech0\".");
    }
}

TEST(ActivationWithoutRegistry, NothingIsRegistered) {
    ScratchFolder dir;
    ScopedEnv registry("COMRT_REGISTRY", dir / "absent");
    // Without an apartment the creation below would answer CO_E_NOTINITIALIZED and never reach the
    // registry.
    ApartmentScope apartment;
    CLSID clsid;
    EXPECT_EQ(CLSIDFromProgID(u"Comrt.Test.Echo", &clsid), CO_E_CLASSSTRING);
    void* object = kGarbage;
    EXPECT_EQ(CoCreateInstance(kEchoClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
}

}  // namespace
