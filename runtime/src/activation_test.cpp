// Activation end to end: real shared objects, loaded by the runtime from a
// registry the test writes.
#include <comrt/com.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <thread>

#include "com_ref.h"
#include "guid_text.h"
#include "testing/test_object.h"
#include "testing/test_support.h"

namespace {

using comrt::ComRef;
using comrt::format_guid;
using comrt_testing::Apartment;
using comrt_testing::Bstr;
using comrt_testing::EnvOverride;
using comrt_testing::kTestObjectClsid;
using comrt_testing::kTestObjectIid;
using comrt_testing::ScratchDir;
using comrt_testing::take_error_description;
using testing::HasSubstr;

// {0BADC1A5-0000-4000-8000-000000000001} and onwards: classes whose servers
// are broken in one way each.
CLSID broken_class(uint8_t n) { return {0x0BADC1A5, 0, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, n}}; }

class Activation : public testing::Test {
protected:
    void SetUp() override {
        dir.write("not-a-server.so", "this is text, not a shared object\n");
        const std::string good = COMRT_TEST_SERVER;
        dir.write("registry", "Comrt.TestObject " + format_guid(kTestObjectClsid) + " " + good + "\n" +
                                  format_guid(comrt_testing::kRefusedClsid) + " " + good + "\n" +
                                  format_guid(comrt_testing::kNoFactoryClsid) + " " + good + "\n" +
                                  format_guid(broken_class(1)) + " /nonexistent/server.so\n" +
                                  format_guid(broken_class(2)) + " not-a-server.so\n" +
                                  format_guid(broken_class(3)) + " " + COMRT_TEST_UNRESOLVED + "\n" +
                                  format_guid(broken_class(4)) + " " + COMRT_TEST_NO_ENTRY + "\n");
    }
    void TearDown() override { SetErrorInfo(0, nullptr); }

    static HRESULT create(REFCLSID clsid, ComRef<ITestObject>& object, DWORD context = CLSCTX_INPROC_SERVER) {
        return CoCreateInstance(clsid, nullptr, context, kTestObjectIid, object.put_void());
    }

    ScratchDir dir;
    EnvOverride registry{"COMRT_REGISTRY", dir.path() + "/registry"};
};

TEST_F(Activation, CreatesAnObjectByProgIdThatCallsBackIntoTheRuntime) {
    Apartment apartment;
    ASSERT_EQ(apartment.result(), S_OK);
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"Comrt.TestObject", &clsid), S_OK);
    ComRef<ITestObject> object;
    ASSERT_EQ(create(clsid, object, CLSCTX_ALL), S_OK);

    // The server allocates with the process's SysAllocString and the caller
    // frees with it: one allocator across the boundary.
    Bstr in(u"na\u00EFve \U0001F600");
    Bstr out;
    ASSERT_EQ(object->Echo(in.get(), out.put()), S_OK);
    EXPECT_EQ(out.str(), in.str());

    // Error information set by the server reaches the caller's thread.
    Bstr description(u"the microphone is busy");
    EXPECT_EQ(object->Fail(description.get()), E_FAIL);
    EXPECT_EQ(take_error_description(), "the microphone is busy");
}

TEST_F(Activation, NeedsAnApartmentOnTheCallingThread) {
    ComRef<ITestObject> object;
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(kTestObjectClsid, nullptr, CLSCTX_INPROC_SERVER, kTestObjectIid, &out),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(out, nullptr);

    Apartment apartment;
    HRESULT onOtherThread = S_OK;
    std::thread([&] {
        ComRef<ITestObject> theirs;
        onOtherThread = create(kTestObjectClsid, theirs);
    }).join();
    EXPECT_EQ(onOtherThread, CO_E_NOTINITIALIZED);
    EXPECT_EQ(create(kTestObjectClsid, object), S_OK);
}

TEST_F(Activation, ApartmentsNestAndCloseWithTheirLastUninitialize) {
    ComRef<ITestObject> object;
    EXPECT_EQ(CoInitialize(reinterpret_cast<void*>(1)), E_INVALIDARG);
    EXPECT_EQ(create(kTestObjectClsid, object), CO_E_NOTINITIALIZED);

    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    CoUninitialize();
    EXPECT_EQ(create(kTestObjectClsid, object), S_OK);
    object.reset();
    CoUninitialize();
    EXPECT_EQ(create(kTestObjectClsid, object), CO_E_NOTINITIALIZED);
    CoUninitialize();  // one too many is harmless
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    CoUninitialize();
}

struct LoaderCase {
    const char* name;
    CLSID clsid;
    HRESULT expected;
    const char* reason;  // part of the error description
};

// Cases print as their names, which keeps test listings readable.
void PrintTo(const LoaderCase& c, std::ostream* os) { *os << c.name; }

class ActivationFailure : public Activation, public testing::WithParamInterface<LoaderCase> {};

TEST_P(ActivationFailure, IsReportedWithTheReasonAsErrorInformation) {
    const LoaderCase& c = GetParam();
    Apartment apartment;
    ComRef<ITestObject> object;
    EXPECT_EQ(create(c.clsid, object), c.expected);
    EXPECT_FALSE(object);
    const std::string description = take_error_description().value_or("<no error information>");
    EXPECT_THAT(description, HasSubstr(format_guid(c.clsid)));
    EXPECT_THAT(description, HasSubstr(c.reason));
}

INSTANTIATE_TEST_SUITE_P(
    Servers, ActivationFailure,
    testing::Values(LoaderCase{"unregistered", broken_class(99), REGDB_E_CLASSNOTREG, "is not registered in"},
                    LoaderCase{"missing_file", broken_class(1), CO_E_DLLNOTFOUND, "/nonexistent/server.so"},
                    LoaderCase{"not_a_shared_object", broken_class(2), CO_E_DLLNOTFOUND, "/not-a-server.so"},
                    LoaderCase{"needs_what_the_runtime_lacks", broken_class(3), CO_E_DLLNOTFOUND,
                               "comrt_function_this_runtime_lacks"},
                    LoaderCase{"no_entry_point", broken_class(4), CO_E_ERRORINDLL, "does not export DllGetClassObject"},
                    LoaderCase{"success_without_factory", comrt_testing::kNoFactoryClsid, CO_E_ERRORINDLL,
                               "gave no class factory"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Activation, IsOnlyForInProcessServers) {
    Apartment apartment;
    ComRef<ITestObject> object;
    EXPECT_EQ(create(kTestObjectClsid, object, CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER), REGDB_E_CLASSNOTREG);
    EXPECT_THAT(take_error_description().value_or(""), HasSubstr("CLSCTX_INPROC_SERVER"));
    EXPECT_EQ(CoCreateInstance(kTestObjectClsid, nullptr, CLSCTX_INPROC_SERVER, kTestObjectIid, nullptr), E_POINTER);
}

struct ServerRefusal {
    const char* name;
    CLSID clsid;
    bool aggregate;
    IID iid;
    HRESULT expected;
};

void PrintTo(const ServerRefusal& c, std::ostream* os) { *os << c.name; }

class ServerRefusals : public Activation, public testing::WithParamInterface<ServerRefusal> {};

TEST_P(ServerRefusals, ComeBackUnchangedWithNoStaleErrorInformation) {
    const ServerRefusal& c = GetParam();
    Apartment apartment;
    // Left over from "an earlier call": it must not be taken for this one's.
    ComRef<ICreateErrorInfo> stale;
    ASSERT_EQ(CreateErrorInfo(stale.put()), S_OK);
    ComRef<IErrorInfo> staleInfo;
    ASSERT_EQ(stale->QueryInterface(IID_IErrorInfo, staleInfo.put_void()), S_OK);
    SetErrorInfo(0, staleInfo.get());

    ComRef<IUnknown> outer;
    if (c.aggregate) {
        ComRef<ITestObject> object;
        ASSERT_EQ(create(kTestObjectClsid, object), S_OK);
        outer = ComRef<IUnknown>::retain(object.get());
    }
    ComRef<IUnknown> object;
    EXPECT_EQ(CoCreateInstance(c.clsid, outer.get(), CLSCTX_INPROC_SERVER, c.iid, object.put_void()), c.expected);
    EXPECT_FALSE(object);
    EXPECT_EQ(take_error_description(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, ServerRefusals,
    testing::Values(ServerRefusal{"class_not_available", comrt_testing::kRefusedClsid, false, kTestObjectIid,
                                  CLASS_E_CLASSNOTAVAILABLE},
                    ServerRefusal{"no_aggregation", kTestObjectClsid, true, IID_IUnknown, CLASS_E_NOAGGREGATION},
                    ServerRefusal{"no_such_interface", kTestObjectClsid, false, IID_IDispatch, E_NOINTERFACE}),
    [](const auto& info) { return std::string(info.param.name); });

// Unloading is observed through the loader itself.
class Unloading : public Activation {
protected:
    void SetUp() override {
        Activation::SetUp();
        ASSERT_FALSE(comrt_testing::is_loaded(COMRT_TEST_SERVER)) << "an earlier test kept the server loaded";
    }
};

TEST_F(Unloading, TheLastApartmentUnloadsAServerWithNothingAlive) {
    CoInitialize(nullptr);
    {
        ComRef<ITestObject> object;
        ASSERT_EQ(create(kTestObjectClsid, object), S_OK);
        EXPECT_EQ(object->ServerLocks(), 1u);
        EXPECT_TRUE(comrt_testing::is_loaded(COMRT_TEST_SERVER));
    }
    CoUninitialize();
    EXPECT_FALSE(comrt_testing::is_loaded(COMRT_TEST_SERVER));
}

TEST_F(Unloading, AServerWithLiveObjectsStaysUntilTheNextChance) {
    CoInitialize(nullptr);
    ComRef<ITestObject> survivor;
    ASSERT_EQ(create(kTestObjectClsid, survivor), S_OK);
    CoUninitialize();
    ASSERT_TRUE(comrt_testing::is_loaded(COMRT_TEST_SERVER));
    Bstr in(u"still here"), out;
    EXPECT_EQ(survivor->Echo(in.get(), out.put()), S_OK);

    survivor.reset();
    CoInitialize(nullptr);
    CoUninitialize();
    EXPECT_FALSE(comrt_testing::is_loaded(COMRT_TEST_SERVER));
}

TEST_F(Unloading, WaitsForEveryThreadsApartment) {
    CoInitialize(nullptr);
    std::thread([&] {
        Apartment theirs;
        ComRef<ITestObject> object;
        EXPECT_EQ(create(kTestObjectClsid, object), S_OK);
    }).join();
    EXPECT_TRUE(comrt_testing::is_loaded(COMRT_TEST_SERVER));
    CoUninitialize();
    EXPECT_FALSE(comrt_testing::is_loaded(COMRT_TEST_SERVER));
}

}  // namespace
