#include "library.h"

#include <comrt/com.h>

#include <gtest/gtest.h>

#include <vokt/com_ptr.h>

#include <comrt/test/support.h>
#include <comrt/test/test_server.h>

namespace {

using comrt::LibraryHandle;
using comrt::test::ScopedEnv;
using comrt::test::writeFile;
using vokt::ComPtr;
using vokt::test::ScratchFolder;

bool isLoaded(const char* path) { return LibraryHandle(dlopen(path, RTLD_NOW | RTLD_NOLOAD)).get() != nullptr; }

// The test server's DllCanUnloadNow says yes once its objects are gone; the
// runtime keeps it mapped anyway, since objects and error information can
// outlive every apartment.
TEST(ServerLibrary, StaysLoadedAfterItsObjectsAndApartmentsAreGone) {
    ScratchFolder dir;
    writeFile(dir / "registry", "Comrt.Test.Echo {6A0C2E51-3B7D-4F19-9E2A-5C8D1F4B7A01} " COMRT_TEST_SERVER "\n");
    ScopedEnv registry("COMRT_REGISTRY", dir / "registry");

    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        ComPtr<IUnknown> object;
        EXPECT_EQ(
            CoCreateInstance(comrt::test::kEchoClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.putVoid()),
            S_OK);
        object.reset();
        CoUninitialize();
        EXPECT_TRUE(isLoaded(COMRT_TEST_SERVER));
    }
}

TEST(LibraryHandle, ClosesItsReferenceExactlyOnce) {
    // A private copy, so that no other reference (the runtime's included)
    // keeps it loaded.
    ScratchFolder dir;
    const std::string copy = dir / "private.so";
    std::filesystem::copy_file(COMRT_TEST_NOT_A_SERVER, copy);

    LibraryHandle first(dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL));
    ASSERT_TRUE(first);
    LibraryHandle second(dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL));
    LibraryHandle moved(std::move(second));
    EXPECT_FALSE(second);
    first = std::move(moved);  // closes one reference, keeps the other
    EXPECT_TRUE(isLoaded(copy.c_str()));
    first = LibraryHandle();
    EXPECT_FALSE(isLoaded(copy.c_str()));
}

}  // namespace
