/*
 * Checks ComPtr's ownership rules by reading a stub's reference count after each transfer. The
 * stub lives on the stack and starts with one reference, as if its creator held it.
 */
#include "com_ptr.h"

#include <gtest/gtest.h>

namespace {

using comrt::ComPtr;

// Counts references and never frees itself, so a test can look afterwards.
struct Counted : IUnknown {
    ULONG refs = 1;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override {
        *ppv = this;
        ++refs;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
};

TEST(ComPtr, EachHolderGivesBackExactlyTheReferenceItOwns) {
    Counted object;
    {
        ComPtr<IUnknown> adopted(&object);  // takes the creator's reference
        ComPtr<IUnknown> retained = ComPtr<IUnknown>::retain(&object);
        EXPECT_EQ(object.refs, 2u);
        ComPtr<IUnknown> moved(std::move(retained));
        EXPECT_FALSE(retained);
        // The retained reference is released and adopted's takes its place, so the count falls
        // from 2 to 1.
        moved = std::move(adopted);  // drops moved's own reference
        EXPECT_EQ(object.refs, 1u);
    }
    EXPECT_EQ(object.refs, 0u);
}

TEST(ComPtr, DetachHandsOverAndPutReleasesFirst) {
    Counted first, second;
    ComPtr<IUnknown> holder(&first);
    // put releases the only reference to first and lends the address of the emptied slot.
    IUnknown** slot = holder.put();
    EXPECT_EQ(first.refs, 0u);
    *slot = &second;
    EXPECT_EQ(holder.get(), &second);
    EXPECT_EQ(holder.detach(), &second);
    EXPECT_EQ(second.refs, 1u);
    EXPECT_FALSE(holder);
}

TEST(ComPtr, VoidOutStoresWhatTheCalleeWrote) {
    Counted object;
    ComPtr<IUnknown> holder;
    // The pointer reaches holder when this full expression ends, so get is checked in a separate
    // statement.
    EXPECT_EQ(object.QueryInterface(IID_IUnknown, holder.put_void()), S_OK);
    EXPECT_EQ(holder.get(), &object);
    holder.reset();
    EXPECT_EQ(object.refs, 1u);
}

}  // namespace
