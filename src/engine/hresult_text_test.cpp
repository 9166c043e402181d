/*
 * Checks the message lookup and the hex form for known, unknown and success codes.
 */
#include <vokt/engine/hresult_text.h>

#include <gtest/gtest.h>

namespace vokt {
namespace {

TEST(SystemMessage, HasTheCommonCodesAndNothingForOthers) {
    EXPECT_EQ(systemMessage(REGDB_E_CLASSNOTREG), "Class not registered");
    EXPECT_EQ(systemMessage(E_FAIL), "Unspecified error");
    // The full stop stays; only trailing line ends and blanks are trimmed.
    EXPECT_EQ(systemMessage(static_cast<HRESULT>(0x80070002)), "The system cannot find the file specified.");
    EXPECT_EQ(systemMessage(static_cast<HRESULT>(0xA0041234)), "");
    EXPECT_EQ(formatHresult(E_OUTOFMEMORY), "0x8007000E");
    // Small values are padded to eight digits.
    EXPECT_EQ(formatHresult(S_FALSE), "0x00000001");
}

}  // namespace
}  // namespace vokt
