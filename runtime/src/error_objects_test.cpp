/*
 * Checks the error slot and the error objects through the exported COM functions. Slot tests place
 * a counting fake in the slot and follow its count: 1 is the test's own reference, and a second
 * belongs to the slot or to whoever took it. Object tests create a real object, fill it through
 * ICreateErrorInfo and read it through IErrorInfo, checking identity, copying, null handling and
 * counting under contention. The slot lasts from one test to the next on the same thread, so the
 * fixture clears it on both sides.
 */
#include <comrt/com.h>

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <vokt/bstr.h>
#include <vokt/com_ptr.h>

#include <comrt/test/support.h>

namespace {

using comrt::test::ApartmentScope;
using vokt::ComPtr;
using vokt::UniqueBstr;

// An error object that only counts, so that a test can see who holds it.
struct CountedErrorInfo : IErrorInfo {
    // Atomic, and starting at 1 for the test itself. Release never deletes, so the fakes can live
    // on the stack.
    std::atomic<ULONG> refs{1};
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE GetGUID(GUID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSource(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDescription(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD*) override { return E_NOTIMPL; }
};

// Every test starts and ends with an empty slot on this thread.
class ErrorSlot : public ::testing::Test {
protected:
    void SetUp() override { SetErrorInfo(0, nullptr); }
    // Runs after the test body has returned and its locals are gone. A test that puts a stack fake
    // in the slot must therefore empty the slot itself before it ends, or this call would release
    // a dead object.
    void TearDown() override { SetErrorInfo(0, nullptr); }
};

TEST_F(ErrorSlot, GetHandsTheReferenceOverAndEmptiesTheSlot) {
    CountedErrorInfo info;
    ASSERT_EQ(SetErrorInfo(0, &info), S_OK);
    EXPECT_EQ(info.refs, 2u);

    // Non-null junk, so that the checks show the call really wrote the pointer.
    IErrorInfo* taken = reinterpret_cast<IErrorInfo*>(1);
    ASSERT_EQ(GetErrorInfo(0, &taken), S_OK);
    EXPECT_EQ(taken, &info);
    EXPECT_EQ(info.refs, 2u);  // the slot's reference is now the caller's
    // adopt takes over the reference GetErrorInfo handed out without adding one; retain would make
    // it 3, and the final count would not return to 1.
    auto owned = ComPtr<IErrorInfo>::adopt(taken);

    IErrorInfo* again = reinterpret_cast<IErrorInfo*>(1);
    EXPECT_EQ(GetErrorInfo(0, &again), S_FALSE);
    EXPECT_EQ(again, nullptr);
    owned.reset();
    EXPECT_EQ(info.refs, 1u);
}

TEST_F(ErrorSlot, SetReplacesAndNullClears) {
    CountedErrorInfo first, second;
    SetErrorInfo(0, &first);
    SetErrorInfo(0, &second);
    EXPECT_EQ(first.refs, 1u);
    EXPECT_EQ(second.refs, 2u);
    // The reference for the new value is added before the old one is dropped: 2, then 3, then 2.
    SetErrorInfo(0, &second);  // setting the same object again keeps one reference
    EXPECT_EQ(second.refs, 2u);
    EXPECT_EQ(SetErrorInfo(0, nullptr), S_OK);
    EXPECT_EQ(second.refs, 1u);
    IErrorInfo* none = nullptr;
    EXPECT_EQ(GetErrorInfo(0, &none), S_FALSE);
}

TEST_F(ErrorSlot, RejectsBadArgumentsWithoutTouchingTheSlot) {
    CountedErrorInfo info;
    SetErrorInfo(0, &info);
    EXPECT_EQ(GetErrorInfo(0, nullptr), E_POINTER);
    // Null would clear the slot if it were acted on, so the count of 2 below also shows that the
    // reserved argument is checked first.
    EXPECT_EQ(SetErrorInfo(1, nullptr), E_INVALIDARG);
    IErrorInfo* out = reinterpret_cast<IErrorInfo*>(1);
    EXPECT_EQ(GetErrorInfo(1, &out), E_INVALIDARG);
    // GetErrorInfo nulls the out pointer even when it refuses the reserved argument.
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(info.refs, 2u);
    SetErrorInfo(0, nullptr);  // before info goes out of scope
}

TEST_F(ErrorSlot, EachThreadHasItsOwnAndLetsGoOfItWhenItEnds) {
    CountedErrorInfo mine, theirs;
    SetErrorInfo(0, &mine);
    // The thread first finds its own slot empty although this thread has set one, then leaves
    // theirs behind for the thread's end to release. join makes the count final before it is read.
    std::thread([&] {
        IErrorInfo* seen = nullptr;
        EXPECT_EQ(GetErrorInfo(0, &seen), S_FALSE);
        SetErrorInfo(0, &theirs);
    }).join();
    EXPECT_EQ(theirs.refs, 1u);  // released when its thread ended
    IErrorInfo* seen = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &seen), S_OK);
    EXPECT_EQ(seen, &mine);
    // Taking mine emptied this thread's slot, and owned gives the reference back at the end of the
    // test, before mine itself is destroyed.
    auto owned = ComPtr<IErrorInfo>::adopt(seen);
}

TEST_F(ErrorSlot, LeavingTheLastApartmentReleasesIt) {
    CountedErrorInfo info;
    {
        ApartmentScope outer;
        {
            // Nested on purpose: leaving the inner scope must keep the information, and only
            // leaving the outer one drops it, taking the count from 2 to 1.
            ApartmentScope inner;
            SetErrorInfo(0, &info);
        }
        EXPECT_EQ(info.refs, 2u);  // still inside the outer apartment
    }
    EXPECT_EQ(info.refs, 1u);
}

ComPtr<ICreateErrorInfo> newErrorInfo() {
    ComPtr<ICreateErrorInfo> created;
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot be
    // used in a function that returns one. Callers check the pointer where they depend on it.
    EXPECT_EQ(CreateErrorInfo(created.put()), S_OK);
    return created;
}

// To is named by the caller and From is deduced. iid must be the identifier of To, since the
// pointer comes back untyped and nothing here checks that they match.
template <class To, class From>
ComPtr<To> query(const ComPtr<From>& from, REFIID iid) {
    ComPtr<To> to;
    EXPECT_EQ(from->QueryInterface(iid, to.putVoid()), S_OK);
    return to;
}

TEST(CreateErrorInfo, OneObjectBehindBothInterfaces) {
    auto create = newErrorInfo();
    ASSERT_TRUE(create);
    auto info = query<IErrorInfo>(create, IID_IErrorInfo);
    ASSERT_TRUE(info);
    // The way back from IErrorInfo must lead to the very pointer the object was created with.
    auto back = query<ICreateErrorInfo>(info, IID_ICreateErrorInfo);
    EXPECT_EQ(back.get(), create.get());

    // IUnknown is the object's identity, whichever interface is asked.
    auto unknownFromCreate = query<IUnknown>(create, IID_IUnknown);
    auto unknownFromInfo = query<IUnknown>(info, IID_IUnknown);
    EXPECT_EQ(unknownFromCreate.get(), unknownFromInfo.get());

    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(info->QueryInterface(IID_IDispatch, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(info->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    EXPECT_EQ(CreateErrorInfo(nullptr), E_POINTER);
}

TEST(CreateErrorInfo, KeepsCopiesAndReturnsFreshStrings) {
    auto create = newErrorInfo();
    const GUID guid = {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
    OLECHAR source[] = u"engine";
    OLECHAR description[] = u"microphone unplugged";
    ASSERT_EQ(create->SetGUID(guid), S_OK);
    ASSERT_EQ(create->SetSource(source), S_OK);
    ASSERT_EQ(create->SetDescription(description), S_OK);
    ASSERT_EQ(create->SetHelpContext(42), S_OK);
    source[0] = u'X';  // the object must not have kept the caller's buffer
    description[0] = u'X';

    auto info = query<IErrorInfo>(create, IID_IErrorInfo);
    GUID gotGuid{};
    DWORD context = 0;
    UniqueBstr gotSource, first, second, helpFile;
    EXPECT_EQ(info->GetGUID(&gotGuid), S_OK);
    EXPECT_EQ(info->GetSource(gotSource.put()), S_OK);
    EXPECT_EQ(info->GetDescription(first.put()), S_OK);
    // Fetched twice with both results kept alive, so that different addresses prove separate
    // allocations.
    EXPECT_EQ(info->GetDescription(second.put()), S_OK);
    EXPECT_EQ(info->GetHelpFile(helpFile.put()), S_OK);
    EXPECT_EQ(info->GetHelpContext(&context), S_OK);

    EXPECT_EQ(gotGuid, guid);
    EXPECT_EQ(gotSource.view(), u"engine");
    EXPECT_EQ(first.view(), u"microphone unplugged");
    EXPECT_NE(first.get(), second.get());  // each caller owns and frees its own
    EXPECT_EQ(second.view(), u"microphone unplugged");
    EXPECT_EQ(context, 42u);
    // Never set: an empty string, not a null one.
    ASSERT_NE(helpFile.get(), nullptr);
    EXPECT_EQ(helpFile.length(), 0u);
}

TEST(CreateErrorInfo, NullStringsReadBackEmpty) {
    auto create = newErrorInfo();
    OLECHAR text[] = u"set first";
    // Set to real text first, so that the empty result shows null replaced the old value and was
    // not just ignored.
    create->SetDescription(text);
    ASSERT_EQ(create->SetDescription(nullptr), S_OK);
    auto info = query<IErrorInfo>(create, IID_IErrorInfo);
    UniqueBstr description;
    ASSERT_EQ(info->GetDescription(description.put()), S_OK);
    ASSERT_NE(description.get(), nullptr);
    EXPECT_EQ(description.length(), 0u);
    EXPECT_EQ(info->GetDescription(nullptr), E_POINTER);
    EXPECT_EQ(info->GetGUID(nullptr), E_POINTER);
    EXPECT_EQ(info->GetHelpContext(nullptr), E_POINTER);
}

// Threads that share one error object take and drop references at once; a
// lost update shows as a leak or a double free under the sanitizers.
TEST(CreateErrorInfo, CountsReferencesAcrossThreads) {
    auto create = newErrorInfo();
    std::vector<std::thread> threads;
    // Four threads of 20000 balanced pairs make 80000 additions and as many releases. The raw
    // pointer stays valid because create holds its reference until after the joins, and that
    // reference also keeps the count from reaching zero midway.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([raw = create.get()] {
            for (int i = 0; i < 20000; ++i) {
                raw->AddRef();
                raw->Release();
            }
        });
    for (auto& thread : threads) thread.join();
    // Release reports the count that is left, so one more balanced pair reads it: 1 goes to 2 and
    // back to 1 if no update was lost.
    create->AddRef();
    EXPECT_EQ(create->Release(), 1u);
}

}  // namespace
