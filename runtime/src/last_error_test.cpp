/*
 * Checks that a new thread starts at ERROR_SUCCESS and that its own SetLastError leaves the
 * starting thread's code alone.
 */
#include <comrt/com.h>

#include <thread>

#include <gtest/gtest.h>

namespace {

TEST(LastError, BelongsToTheThreadThatSetIt) {
    SetLastError(ERROR_INVALID_FLAGS);
    std::thread([] {
        EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    }).join();
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
}

}  // namespace
