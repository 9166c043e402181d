/*
 * Checks that the text forms of HRESULTs, statuses and operations survive a round trip and that
 * near misses are refused, then walks judgeRecognition through a table of verdicts. The cases are
 * plain data in local arrays, so a new one is usually a single added row.
 */
#include <vokt/eval/item_record.h>

#include <gtest/gtest.h>

namespace vokt::eval {
namespace {

TEST(Hresult, IsWrittenAsEightUpperCaseHexDigitsAndReadBack) {
    const struct {
        std::uint32_t value;
        const char* text;
    } cases[] = {
        {0x80070002u, "0x80070002"}, {0, "0x00000000"}, {0x8000FFFFu, "0x8000FFFF"}, {0xFFFFFFFFu, "0xFFFFFFFF"}};
    for (const auto& c : cases) {
        EXPECT_EQ(formatHresult(c.value), c.text);
        EXPECT_EQ(parseHresult(c.text), c.value) << c.text;
    }
    // Lower-case digits are accepted on reading although they aren't what formatHresult writes.
    EXPECT_EQ(parseHresult("0x8000ffff"), 0x8000FFFFu);
    // Wrong lengths come first. The last three have the right length of ten, so they get past the
    // size check and fail on a digit or on the prefix.
    for (const char* bad :
         {"", "0x", "80070002", "0x8007000", "0x800700021", "0x8007000G", "-0x0000001", "0y80070002"}) {
        EXPECT_FALSE(parseHresult(bad)) << bad;
    }
}

TEST(Names, ReadBackWhatIsWrittenAndNothingElse) {
    for (Status status : {Status::Ok, Status::Failed, Status::Timeout, Status::Crashed}) {
        EXPECT_EQ(parseStatus(statusName(status)), status);
    }
    for (Operation operation : {Operation::Assess, Operation::Recog}) {
        EXPECT_EQ(parseOperation(operationName(operation)), operation);
    }
    // Names are case-sensitive, so a different spelling is an unknown name.
    EXPECT_FALSE(parseStatus("OK"));
    EXPECT_FALSE(parseOperation("assess"));
    EXPECT_FALSE(parseOperation("RecordAndAssess"));
}

// The row with both texts empty matters most: the strings are equal, yet without an expected
// sentence there is no verdict to give.
TEST(JudgeRecognition, MatchesOnlyTheExactBytesOfAnOkRecogWithAnExpectedSentence) {
    const struct {
        Operation operation;
        Status status;
        const char* expected;
        const char* sentence;
        bool matched;
    } cases[] = {
        {Operation::Recog, Status::Ok, "Hello world", "Hello world", true},
        {Operation::Recog, Status::Ok, "Hello world", "hello world", false},
        {Operation::Recog, Status::Ok, "Hello world", "Hello world ", false},
        {Operation::Recog, Status::Ok, "", "", false},  // nothing expected: no verdict
        {Operation::Recog, Status::Failed, "Hello world", "Hello world", false},
        {Operation::Assess, Status::Ok, "exact", "exact", false},
    };
    for (const auto& c : cases) {
        ItemRecord record;
        record.operation = c.operation;
        record.status = c.status;
        record.expected = c.expected;
        record.sentence = c.sentence;
        // Starting from the opposite answer proves that the call writes matched in each case,
        // including those where the result is false.
        record.matched = !c.matched;
        judgeRecognition(record);
        EXPECT_EQ(record.matched, c.matched) << c.expected << " / " << c.sentence;
    }
}

}  // namespace
}  // namespace vokt::eval
