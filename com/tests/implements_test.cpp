/*
 * Exercises the Implements base through a small COM object with two interfaces: lookup by IID,
 * identity, refusal, reference counting and the server-wide object count. Globals steer what the
 * object offers and record its destruction, since the tests hold only interface pointers. The
 * fixture resets the switches before each test and checks on both sides of it that no object is
 * alive.
 */
#include <vokt/implements.h>

#include <gtest/gtest.h>

#include <new>

#include <vokt/com_ptr.h>

namespace vokt {
namespace {

bool gDestroyed = false;
bool gOfferErrorInfo = true;
bool gThrowOnAsking = false;

// Two interfaces, the second offered as a switch says.
class Object final : public Implements<Object, IClassFactory, ISupportErrorInfo> {
public:
    // Cleared on construction, so the flag speaks of the object made last.
    Object() { gDestroyed = false; }
    ~Object() { gDestroyed = true; }

    bool offers(REFIID riid) const {
        // Thrown before the IID is looked at, so even IID_IClassFactory fails while the switch is
        // on.
        if (gThrowOnAsking) throw std::bad_alloc();
        // Says true even for interfaces the class lacks, such as IID_IErrorInfo; refusing those is
        // left to the base's own interface list.
        return !IsEqualGUID(riid, IID_ISupportErrorInfo) || gOfferErrorInfo;
    }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID) override { return S_FALSE; }
};

class ImplementsTest : public testing::Test {
protected:
    void SetUp() override {
        gOfferErrorInfo = true;
        gThrowOnAsking = false;
        // A fatal failure here skips the test body, whose unload checks would mean nothing with an
        // older object still counted.
        ASSERT_EQ(ServerLifetime::references(), 0);
    }
    void TearDown() override { EXPECT_EQ(ServerLifetime::references(), 0) << "an object outlived its references"; }
};

TEST_F(ImplementsTest, AnswersEachInterfaceAndOneIdentity) {
    // A new object already holds one reference; adopt takes that one over, so the ComPtr's release
    // balances it.
    const auto factory = ComPtr<IClassFactory>::adopt(new Object());
    ComPtr<ISupportErrorInfo> errors;
    ASSERT_EQ(factory->QueryInterface(IID_ISupportErrorInfo, errors.putVoid()), S_OK);
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_IUnknown), S_FALSE) << "the call reached the second interface";

    // IUnknown is the same pointer whichever interface it is asked through.
    ComPtr<IUnknown> viaFactory, viaErrors;
    ASSERT_EQ(factory->QueryInterface(IID_IUnknown, viaFactory.putVoid()), S_OK);
    ASSERT_EQ(errors->QueryInterface(IID_IUnknown, viaErrors.putVoid()), S_OK);
    EXPECT_EQ(viaFactory.get(), viaErrors.get());

    ComPtr<IClassFactory> back;
    ASSERT_EQ(errors->QueryInterface(IID_IClassFactory, back.putVoid()), S_OK);
    EXPECT_EQ(back.get(), factory.get());
}

TEST_F(ImplementsTest, RefusesWhatItDoesNotOffer) {
    const auto factory = ComPtr<IClassFactory>::adopt(new Object());
    // Starts as a non-null pointer, so the null seen afterwards must have been written by
    // QueryInterface.
    void* out = &out;
    EXPECT_EQ(factory->QueryInterface(IID_IErrorInfo, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(factory->QueryInterface(IID_IClassFactory, nullptr), E_POINTER);

    gOfferErrorInfo = false;
    out = &out;
    EXPECT_EQ(factory->QueryInterface(IID_ISupportErrorInfo, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);

    // What the class's own answer throws stays inside the object.
    gThrowOnAsking = true;
    EXPECT_EQ(factory->QueryInterface(IID_IClassFactory, &out), E_OUTOFMEMORY);
    EXPECT_EQ(out, nullptr);
}

TEST_F(ImplementsTest, LivesUntilTheLastReferenceAndCountsInTheServer) {
    // Raw pointers keep every count visible: 1 after new, 2 after AddRef, 3 after QueryInterface,
    // then 2, 1 and 0 as the releases follow.
    IClassFactory* factory = new Object();
    EXPECT_EQ(ServerLifetime::canUnloadNow(), S_FALSE);
    EXPECT_EQ(factory->AddRef(), 2u);
    ISupportErrorInfo* errors = nullptr;
    ASSERT_EQ(factory->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&errors)), S_OK);
    EXPECT_EQ(factory->Release(), 2u);
    EXPECT_EQ(factory->Release(), 1u);
    EXPECT_FALSE(gDestroyed);
    // The last reference goes through the second interface, which shares its count with the first
    // and destroys the whole object.
    EXPECT_EQ(errors->Release(), 0u);
    EXPECT_TRUE(gDestroyed);
    EXPECT_EQ(ServerLifetime::canUnloadNow(), S_OK);
}

}  // namespace
}  // namespace vokt
