/*
 * Checks the per-thread error slot and the objects CreateErrorInfo makes, through the exported COM
 * functions alone. The slot tests put counting fakes in the slot and read their reference counts
 * to see who holds what: 1 means only the test, 2 means the slot or a caller has one as well. The
 * object tests write through ICreateErrorInfo, query for IErrorInfo and read the values back. The
 * slot outlives a single test, so the fixture empties it before and after.
 */
#include <comrt/com.h>

#include <gtest/gtest.h>

#include <thread>

#include "com_ref.h"
#include "testing/test_support.h"

namespace {

using comrt::ComRef;
using comrt_testing::Bstr;

// An error object from "another module", whose references can be watched.
class CountedErrorInfo final : public IErrorInfo {
public:
    // The slot only counts references and passes the pointer on, so the fake can refuse all
    // interfaces and leave its getters unimplemented.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    // Reaching zero deletes nothing, since the fakes are members of the fixture. A reference a
    // test takes and never gives back therefore leaks no memory.
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE GetGUID(GUID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSource(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDescription(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD*) override { return E_NOTIMPL; }

    // A plain integer is enough: where a second thread touches a fake, the test reads the count
    // after join.
    ULONG refs = 1;  // the test's own
};

// The fakes outlive TearDown, which empties the slot that may still point
// at them.
class ErrorInfoSlot : public testing::Test {
protected:
    void SetUp() override { SetErrorInfo(0, nullptr); }
    void TearDown() override { SetErrorInfo(0, nullptr); }

    CountedErrorInfo first, second;
};

TEST_F(ErrorInfoSlot, IsEmptyUntilSetAndEmptyAgainOnceTaken) {
    // A junk non-null value, so that the null check below proves GetErrorInfo wrote to the pointer
    // on the S_FALSE path.
    IErrorInfo* taken = reinterpret_cast<IErrorInfo*>(1);
    EXPECT_EQ(GetErrorInfo(0, &taken), S_FALSE);
    EXPECT_EQ(taken, nullptr);

    ASSERT_EQ(SetErrorInfo(0, &first), S_OK);
    EXPECT_EQ(GetErrorInfo(0, &taken), S_OK);
    EXPECT_EQ(taken, &first);
    EXPECT_EQ(GetErrorInfo(0, &taken), S_FALSE);
    EXPECT_EQ(taken, nullptr);
    EXPECT_EQ(first.refs, 2u);  // the slot's reference went to the caller
}

TEST_F(ErrorInfoSlot, HoldsOneReferenceAndDropsItWhenReplacedOrCleared) {
    SetErrorInfo(0, &first);
    EXPECT_EQ(first.refs, 2u);
    // The count passes through 3 here, because the new reference is taken before the old one is
    // dropped.
    SetErrorInfo(0, &first);  // setting what is already there changes nothing
    EXPECT_EQ(first.refs, 2u);
    SetErrorInfo(0, &second);
    EXPECT_EQ(first.refs, 1u);
    EXPECT_EQ(second.refs, 2u);
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(second.refs, 1u);
}

TEST_F(ErrorInfoSlot, BelongsToOneThreadAndIsReleasedWhenTheThreadEnds) {
    CountedErrorInfo& mine = first;
    CountedErrorInfo& theirs = second;
    SetErrorInfo(0, &mine);
    // Recorded in the thread and checked after join. It starts as a value the call should not
    // return, so a thread that never got that far would fail the check.
    HRESULT seenByOther = E_FAIL;
    std::thread other([&] {
        IErrorInfo* taken = nullptr;
        seenByOther = GetErrorInfo(0, &taken);
        SetErrorInfo(0, &theirs);  // never taken: the thread's end must let go of it
    });
    // Thread-local objects are destroyed before join returns, so the slot's reference to theirs is
    // already gone when the count is read.
    other.join();
    EXPECT_EQ(seenByOther, S_FALSE);
    EXPECT_EQ(theirs.refs, 1u);
    // Still 2: neither the other thread's fetch nor its exit reached this thread's slot.
    EXPECT_EQ(mine.refs, 2u);
}

TEST_F(ErrorInfoSlot, RefusesReservedValues) {
    IErrorInfo* taken = nullptr;
    EXPECT_EQ(SetErrorInfo(1, &first), E_INVALIDARG);
    EXPECT_EQ(GetErrorInfo(1, &taken), E_INVALIDARG);
    // The refused call took no reference, so only the test's own is left.
    EXPECT_EQ(first.refs, 1u);
}

TEST(CreateErrorInfo, ReadsBackWhatWasSetThroughTheOtherInterface) {
    ComRef<ICreateErrorInfo> created;
    ASSERT_EQ(CreateErrorInfo(created.put()), S_OK);
    // Distinct values in the parts of the GUID, so that a swapped or dropped part would show in
    // the comparison.
    const GUID where = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
    OLECHAR source[] = u"VOKT test";
    OLECHAR description[] = u"the microphone is unplugged \u00E9";
    OLECHAR helpFile[] = u"";
    created->SetGUID(where);
    created->SetSource(source);
    created->SetDescription(description);
    created->SetHelpFile(helpFile);
    created->SetHelpContext(42);
    // The caller's buffers are copied, not kept.
    source[0] = u'X';

    // A second interface on the same object. Both holders own a reference, and the object goes
    // when the later of them releases.
    ComRef<IErrorInfo> info;
    ASSERT_EQ(created->QueryInterface(IID_IErrorInfo, info.put_void()), S_OK);
    GUID guid{};
    EXPECT_EQ(info->GetGUID(&guid), S_OK);
    EXPECT_EQ(guid, where);
    Bstr text;
    EXPECT_EQ(info->GetSource(text.put()), S_OK);
    EXPECT_EQ(text.str(), u"VOKT test");
    EXPECT_EQ(info->GetDescription(text.put()), S_OK);
    EXPECT_EQ(text.str(), u"the microphone is unplugged \u00E9");
    EXPECT_EQ(info->GetHelpFile(text.put()), S_OK);
    ASSERT_NE(text.get(), nullptr);  // set to empty is not the same as never set
    EXPECT_EQ(SysStringLen(text.get()), 0u);
    DWORD context = 0;
    EXPECT_EQ(info->GetHelpContext(&context), S_OK);
    EXPECT_EQ(context, 42u);
}

TEST(CreateErrorInfo, FieldsNeverSetReadBackAsNull) {
    ComRef<ICreateErrorInfo> created;
    ASSERT_EQ(CreateErrorInfo(created.put()), S_OK);
    ComRef<IErrorInfo> info;
    ASSERT_EQ(created->QueryInterface(IID_IErrorInfo, info.put_void()), S_OK);
    Bstr text;
    EXPECT_EQ(info->GetDescription(text.put()), S_OK);
    EXPECT_EQ(text.get(), nullptr);
    // Filled with non-zero values first, so that equality with GUID_NULL shows the getter
    // overwrote it.
    GUID guid{1, 1, 1, {1}};
    info->GetGUID(&guid);
    EXPECT_EQ(guid, GUID_NULL);
}

TEST(CreateErrorInfo, AnswersOnlyForItsInterfacesAndIsOneObjectThroughThem) {
    ComRef<ICreateErrorInfo> created;
    ASSERT_EQ(CreateErrorInfo(created.put()), S_OK);
    // IUnknown is reached by two routes, straight from ICreateErrorInfo and by way of IErrorInfo.
    // COM identity requires the same pointer from both.
    ComRef<IUnknown> viaCreate, viaInfo;
    ComRef<IErrorInfo> info;
    ASSERT_EQ(created->QueryInterface(IID_IUnknown, viaCreate.put_void()), S_OK);
    ASSERT_EQ(created->QueryInterface(IID_IErrorInfo, info.put_void()), S_OK);
    ASSERT_EQ(info->QueryInterface(IID_IUnknown, viaInfo.put_void()), S_OK);
    EXPECT_EQ(viaCreate.get(), viaInfo.get());

    // Starts non-null to show that a refused query clears the out pointer.
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(created->QueryInterface(IID_IDispatch, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
}

}  // namespace
