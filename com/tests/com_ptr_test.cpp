#include <vokt/com_ptr.h>

#include <gtest/gtest.h>

#include <utility>

namespace vokt {
namespace {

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
        ComPtr<IUnknown> adopted = ComPtr<IUnknown>::adopt(&object);  // takes the creator's reference
        ComPtr<IUnknown> retained = ComPtr<IUnknown>::retain(&object);
        EXPECT_EQ(object.refs, 2u);
        ComPtr<IUnknown> moved(std::move(retained));
        EXPECT_FALSE(retained);
        moved = std::move(adopted);  // drops moved's own reference
        EXPECT_EQ(object.refs, 1u);
        moved = std::move(moved);  // a self-move keeps the reference
        EXPECT_EQ(object.refs, 1u);
        EXPECT_EQ(moved.get(), &object);
    }
    EXPECT_EQ(object.refs, 0u);
    EXPECT_FALSE(ComPtr<IUnknown>::retain(nullptr));
}

TEST(ComPtr, DetachHandsOverAndPutReleasesFirst) {
    Counted first, second;
    ComPtr<IUnknown> holder = ComPtr<IUnknown>::adopt(&first);
    IUnknown** slot = holder.put();
    EXPECT_EQ(first.refs, 0u);
    *slot = &second;
    EXPECT_EQ(holder.get(), &second);
    EXPECT_EQ(holder.detach(), &second);
    EXPECT_EQ(second.refs, 1u);
    EXPECT_FALSE(holder);
}

// An object whose last Release clears the handle that owns it: the handle
// must already hold its new value when that Release runs.
struct ReentrantOwner {
    struct Object : Counted {
        ReentrantOwner* owner = nullptr;
        IUnknown* seenInRelease = reinterpret_cast<IUnknown*>(1);
        ULONG STDMETHODCALLTYPE Release() override {
            seenInRelease = owner->handle.get();
            return --refs;
        }
    };
    ComPtr<IUnknown> handle;
};

TEST(ComPtr, ResetUpdatesTheSlotBeforeReleasing) {
    ReentrantOwner owner;
    ReentrantOwner::Object object;
    object.owner = &owner;
    owner.handle.reset(&object);
    owner.handle.reset();
    EXPECT_EQ(object.seenInRelease, nullptr);
    EXPECT_EQ(object.refs, 0u);
}

TEST(ComPtr, VoidOutStoresWhatTheCalleeWroteWhenTheStatementEnds) {
    Counted object, old;
    ComPtr<IUnknown> holder = ComPtr<IUnknown>::adopt(&old);
    EXPECT_EQ(object.QueryInterface(IID_IUnknown, holder.putVoid()), S_OK);
    EXPECT_EQ(old.refs, 0u) << "what was held went first";
    EXPECT_EQ(holder.get(), &object);
    holder.reset();
    EXPECT_EQ(object.refs, 1u);
}

}  // namespace
}  // namespace vokt
