#include <comrt/com.h>

#include <thread>

#include <gtest/gtest.h>

namespace {

TEST(Apartment, CountsNestedEntriesPerThread) {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    std::thread([] {
        // Another thread is not in this thread's apartment.
        EXPECT_EQ(CoInitialize(nullptr), S_OK);
        CoUninitialize();
    }).join();
    CoUninitialize();
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);  // one entry was still open
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(CoInitialize(nullptr), S_OK);  // all the way out: a fresh entry
    CoUninitialize();
}

TEST(Apartment, AnUnbalancedUninitializeIsHarmless) {
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    CoUninitialize();
}

}  // namespace
