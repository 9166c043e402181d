/*
 * Checks the two server helpers: callAtBoundary, which turns a body's result or exception into an
 * HRESULT, and ServerLifetime, which decides whether the module may unload. Bodies run with the
 * default mapping first, then with a translate function that inspects the exception in flight. The
 * lifetime counters are process-wide, so a test must undo what it adds.
 */
#include <vokt/server.h>

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>

namespace vokt {
namespace {

TEST(CallAtBoundary, AnswersTheBodysResultOrWhatItThrewAsAnHresult) {
    const struct {
        const char* name;
        // Bodies that only throw need the explicit HRESULT return type, as their lambdas would
        // otherwise deduce void.
        std::function<HRESULT()> body;
        HRESULT expected;
    } cases[] = {
        {"returns", [] { return S_FALSE; }, S_FALSE},
        {"fails", [] { return E_INVALIDARG; }, E_INVALIDARG},
        {"out of memory", []() -> HRESULT { throw std::bad_alloc(); }, E_OUTOFMEMORY},
        {"length error", []() -> HRESULT { throw std::length_error("x"); }, E_UNEXPECTED},
        {"standard exception", []() -> HRESULT { throw std::runtime_error("x"); }, E_UNEXPECTED},
        {"anything", []() -> HRESULT { throw 42; }, E_UNEXPECTED},
    };
    for (const auto& c : cases) EXPECT_EQ(callAtBoundary(c.body), c.expected) << c.name;
    EXPECT_EQ(callAtBoundary([] {}), S_OK) << "a body that returns nothing succeeded";
}

// The server's own mapping sees the exception in flight; should it throw in
// turn (no memory for its description), the boundary still holds.
TEST(CallAtBoundary, TranslatesThroughTheServersMappingAndSurvivesItFailing) {
    const auto translate = [] {
        try {
            // A bare throw needs an exception in flight and ends the process without one, so
            // translate may run only inside a handler.
            throw;
        } catch (const std::domain_error&) {
            // Leaves the lambda: the handlers beside this one do not catch what it throws.
            throw std::bad_alloc();
        } catch (const std::runtime_error& e) {
            return std::string(e.what()) == "busy" ? static_cast<HRESULT>(0x800700AA) : E_FAIL;
        }
    };
    EXPECT_EQ(callAtBoundary([] { throw std::runtime_error("busy"); }, translate), static_cast<HRESULT>(0x800700AA));
    EXPECT_EQ(callAtBoundary([] { throw std::runtime_error("other"); }, translate), E_FAIL);
    EXPECT_EQ(callAtBoundary([] { throw std::domain_error("x"); }, translate), E_OUTOFMEMORY);
    EXPECT_EQ(callAtBoundary([] { throw 1; }, translate), E_UNEXPECTED) << "not mapped: rethrown out of the mapping";
    EXPECT_EQ(callAtBoundary([] { return S_OK; }, translate), S_OK);
}

TEST(ServerLifetime, CanUnloadOnlyWhenNoObjectIsAliveAndNoLockHeld) {
    ASSERT_EQ(ServerLifetime::canUnloadNow(), S_OK);
    ServerLifetime::objectCreated();
    ServerLifetime::lock(true);
    // The object goes first, so the S_FALSE that follows can come only from the lock.
    ServerLifetime::objectDestroyed();
    EXPECT_EQ(ServerLifetime::canUnloadNow(), S_FALSE) << "still locked";
    ServerLifetime::lock(false);
    EXPECT_EQ(ServerLifetime::canUnloadNow(), S_OK);
}

}  // namespace
}  // namespace vokt
