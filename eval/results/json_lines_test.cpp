/*
 * Exercises the JSON line format in both directions and the stream reader on top of it. Small
 * builders make records for each status, which are written, read back and compared field by field,
 * or altered to give lines that must be refused. Some tests pin exact text, so a change in key
 * order or number format shows up there first. The stream tests join such lines with blank, broken
 * and cut-off ones, and check the counts, line numbers and byte offsets.
 */
#include <vokt/eval/json_lines.h>

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

namespace vokt::eval {
namespace {

// The starting point for the Assess records. Its expected text is stored but not judged, so no
// "matched" key is written for it.
ItemRecord assessOk() {
    ItemRecord r;
    r.line = 12;
    r.operation = Operation::Assess;
    r.audio = "a.wav";
    r.text = "Hello world";
    r.expected = "exact";
    r.tags = {{"voice", "slt"}, {"condition", "clean"}};
    r.status = Status::Ok;
    r.score = 87.5;
    r.seconds = 0.53;
    return r;
}

// An empty expected string gives a record without a verdict, which is written without "matched".
ItemRecord recogOk(const char* expected, const char* sentence) {
    ItemRecord r;
    r.line = 7;
    r.operation = Operation::Recog;
    r.audio = "rec/b.wav";
    r.text = "lists/colours.txt";
    r.expected = expected;
    r.status = Status::Ok;
    r.sentence = sentence;
    // Has to follow the assignments to operation, status, expected and sentence, since it reads
    // all four.
    judgeRecognition(r);
    r.seconds = 1.25;
    return r;
}

// Makes an Assess record that ended without a result, with the status and description given.
ItemRecord ended(Status status, const char* description) {
    ItemRecord r = assessOk();
    r.status = status;
    // The score isn't written for these statuses, so keeping 87.5 would make the comparison after
    // reading back fail.
    r.score = 0;
    r.description = description;
    // Set for Failed alone, because that is the one status whose line carries an hresult.
    if (status == Status::Failed) r.hresult = 0x80070002u;
    r.seconds = 120;
    return r;
}

// Compares field by field, so a mismatch names the field. A new field of ItemRecord has to be
// added here, or the round trip won't check it.
void expectSame(const ItemRecord& a, const ItemRecord& b) {
    EXPECT_EQ(a.line, b.line);
    EXPECT_EQ(a.operation, b.operation);
    EXPECT_EQ(a.audio, b.audio);
    EXPECT_EQ(a.text, b.text);
    EXPECT_EQ(a.expected, b.expected);
    EXPECT_EQ(a.tags, b.tags);
    EXPECT_EQ(a.status, b.status);
    // NaN isn't equal to itself, so EXPECT_EQ would fail even on a correct round trip.
    if (std::isnan(a.score)) {
        EXPECT_TRUE(std::isnan(b.score));
    } else {
        EXPECT_EQ(a.score, b.score);
    }
    EXPECT_EQ(a.sentence, b.sentence);
    EXPECT_EQ(a.matched, b.matched);
    EXPECT_EQ(a.hresult, b.hresult);
    EXPECT_EQ(a.description, b.description);
    EXPECT_EQ(a.seconds, b.seconds);
}

// The two Recog rows differ in whether a sentence was expected: "red" yields "matched":true, while
// "" leaves the key out. The failed and timeout rows differ in "hresult".
TEST(FormatJsonLine, WritesOnlyTheKeysThatApply) {
    const struct {
        ItemRecord record;
        const char* line;
    } cases[] = {
        {assessOk(), R"({"line":12,"operation":"Assess","audio":"a.wav","text":"Hello world","expected":"exact",)"
                     R"("tags":{"voice":"slt","condition":"clean"},"status":"ok","score":87.5,"seconds":0.53})"},
        {recogOk("red", "red"),
         R"({"line":7,"operation":"Recog","audio":"rec/b.wav","text":"lists/colours.txt","expected":"red",)"
         R"("tags":{},"status":"ok","sentence":"red","matched":true,"seconds":1.25})"},
        {recogOk("", "blue"),
         R"({"line":7,"operation":"Recog","audio":"rec/b.wav","text":"lists/colours.txt","expected":"",)"
         R"("tags":{},"status":"ok","sentence":"blue","seconds":1.25})"},
        {ended(Status::Failed, "File not found"),
         R"({"line":12,"operation":"Assess","audio":"a.wav","text":"Hello world","expected":"exact",)"
         R"("tags":{"voice":"slt","condition":"clean"},"status":"failed","hresult":"0x80070002",)"
         R"("description":"File not found","seconds":120})"},
        {ended(Status::Timeout, "no answer within 120 s"),
         R"({"line":12,"operation":"Assess","audio":"a.wav","text":"Hello world","expected":"exact",)"
         R"("tags":{"voice":"slt","condition":"clean"},"status":"timeout","description":"no answer within 120 s",)"
         R"("seconds":120})"},
    };
    // Compares whole lines, so key order, the absence of blanks and the shortest number forms, 120
    // rather than 120.0, are fixed as well.
    for (const auto& c : cases) EXPECT_EQ(formatJsonLine(c.record), c.line);
}

TEST(ParseJsonLine, ReadsBackEveryKindOfRecord) {
    // Collects what needs care in strings: multi-byte UTF-8, quotes, backslashes, a real tab after
    // "tab", a newline in a tag value, and a tag whose name and value are both empty.
    ItemRecord odd = recogOk("caf\xC3\xA9 \"quoted\"", "caf\xC3\xA9 \"quoted\"");
    odd.audio = "C:\\corpus\\tab\there.wav";
    odd.tags = {{"speaker", "\xE2\x82\xAC\n"}, {"", ""}};
    ItemRecord nan = assessOk();
    nan.score = std::nan("");
    ItemRecord big = assessOk();
    // The largest 64-bit value. It would lose digits if the line number were read through a
    // double.
    big.line = 18446744073709551615u;
    // Has no finite decimal form, so it comes back equal only if enough digits are written.
    big.score = 1.0 / 3;
    big.seconds = 1e-9;
    const ItemRecord records[] = {assessOk(),
                                  recogOk("red", "red"),
                                  recogOk("red", "green"),
                                  recogOk("", "blue"),
                                  ended(Status::Failed, ""),
                                  ended(Status::Timeout, "no answer within 120 s"),
                                  ended(Status::Crashed, "worker ended by signal 11"),
                                  odd,
                                  nan,
                                  big};
    for (const auto& record : records) {
        const std::string line = formatJsonLine(record);
        std::string error;
        const auto back = parseJsonLine(line, error);
        ASSERT_TRUE(back) << line << ": " << error;
        expectSame(*back, record);
    }
}

TEST(ParseJsonLine, RefusesEveryCutOffLine) {
    // An interrupted run can leave any prefix of a line behind; none of them
    // may pass for a record.
    for (const ItemRecord& record : {assessOk(), recogOk("red", "green"), ended(Status::Failed, "gone")}) {
        const std::string line = formatJsonLine(record);
        // Stops one short of the full length. The closing brace is the last byte written, so even
        // the longest prefix lacks it.
        for (std::size_t length = 0; length < line.size(); ++length) {
            std::string error;
            EXPECT_FALSE(parseJsonLine(std::string_view(line).substr(0, length), error)) << line.substr(0, length);
            // A refusal must come with a reason, since readJsonLines hands that text to its
            // caller.
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(ParseJsonLine, KeepsTagsWhoseNamesCameOutTheSame) {
    // Two columns named "v\xFF" and "v\xFE" are both written as "v" U+FFFD.
    ItemRecord record = assessOk();
    record.tags = {{"v\xFF", "a"}, {"v\xFE", "b"}};
    std::string error;
    const auto back = parseJsonLine(formatJsonLine(record), error);
    ASSERT_TRUE(back) << error;
    // Both pairs survive in their order; a map keyed by name would have kept one of them.
    EXPECT_EQ(back->tags, (Tags{{"v\xEF\xBF\xBD", "a"}, {"v\xEF\xBF\xBD", "b"}}));
}

TEST(ParseJsonLine, KeepsTheVerdictMadeOnTheBytesBeforeTheyWereRepaired) {
    // Expected "caf\xE9" (not UTF-8) did not match the sentence "caf" U+FFFD;
    // in the file both read "caf" U+FFFD, and the verdict still stands.
    ItemRecord record = recogOk("caf\xE9", "caf\xEF\xBF\xBD");
    ASSERT_FALSE(record.matched);
    std::string error;
    const auto back = parseJsonLine(formatJsonLine(record), error);
    ASSERT_TRUE(back) << error;
    // The stored strings are now equal, so judging the record again here would turn the verdict to
    // true.
    EXPECT_EQ(back->expected, back->sentence);
    EXPECT_FALSE(back->matched);
}

// Lets a reader handle lines written with keys it doesn't know.
TEST(ParseJsonLine, SkipsUnknownKeysAndToleratesOrderAndBlanks) {
    // The unknown "future" value nests an object in an array and holds a string containing '}', so
    // skipping it by looking for the next brace would stop too early.
    const char* line = R"( { "seconds" : 2 , "status":"ok", "future":{"nested":[1,{"x":null}],"s":"}"}, "score":50,)"
                       R"( "text":"t", "audio":"a", "operation":"Assess", "line":3, "worker":4 } )";
    std::string error;
    const auto record = parseJsonLine(line, error);
    ASSERT_TRUE(record) << error;
    EXPECT_EQ(record->line, 3u);
    EXPECT_EQ(record->score, 50);
    EXPECT_EQ(record->seconds, 2);
    // Neither key is on the line; both may be left out and are then empty.
    EXPECT_TRUE(record->expected.empty());
    EXPECT_TRUE(record->tags.empty());
}

// Each row breaks one rule and names the message it should give. Messages about a single token
// come from the cursor, those about keys and their combinations from parseJsonLine.
TEST(ParseJsonLine, RefusesRecordsThatAreWrongOrContradictThemselves) {
    // Common keys without braces or status, so a row can append its own ending. "expected" is left
    // out, so a Recog row is judged only if it adds one.
    const std::string base = R"("line":1,"operation":"Assess","audio":"a","text":"t","seconds":1)";
    const std::string recog = R"("line":1,"operation":"Recog","audio":"a","text":"t","seconds":1)";
    const struct {
        std::string line;
        const char* error;
    } cases[] = {
        {"", "expected '{'"},
        {"[]", "expected '{'"},
        {"{" + base + R"(,"status":"ok","score":1}x)", "text after the object"},
        {"{" + base + R"(,"status":"ok","score":1}{})", "text after the object"},
        {"{" + base + R"(,"status":"ok"})", "no \"score\" for Assess ok"},
        {"{" + base + R"(,"status":"ok","score":1,"score":2})", "key \"score\" given twice"},
        {"{" + base + R"(,"status":"ok","score":"1"})", "expected a number"},
        {"{" + base + R"(,"status":"ok","score":1,"hresult":"0x80004005"})", "\"hresult\" on Assess ok"},
        {"{" + base + R"(,"status":"ok","score":1,"sentence":"s"})", "\"sentence\" on Assess ok"},
        {"{" + base + R"(,"status":"fine","score":1})", "bad value for \"status\""},
        {"{" + base + R"(,"status":"failed","description":"d"})", "no \"hresult\" for Assess failed"},
        {"{" + base + R"(,"status":"failed","hresult":"E_FAIL","description":"d"})", "bad value for \"hresult\""},
        {"{" + base + R"(,"status":"failed","hresult":2147500037,"description":"d"})", "expected '\"'"},
        {"{" + base + R"(,"status":"failed","hresult":"0x80004005"})", "no \"description\" for Assess failed"},
        {"{" + base + R"(,"status":"crashed"})", "no \"description\" for Assess crashed"},
        {"{" + base + R"(,"status":"timeout","description":"d","score":3})", "\"score\" on Assess timeout"},
        {"{" + recog + R"(,"expected":"a","status":"ok","sentence":"a"})", "no \"matched\" for Recog ok"},
        {"{" + recog + R"(,"status":"ok","sentence":"a","matched":true})", "\"matched\" on Recog ok"},
        {"{" + recog + R"(,"expected":"a","status":"ok","sentence":"a","matched":1})", "expected true or false"},
        {R"({"line":1,"operation":"Assess","text":"t","seconds":1,"status":"ok","score":1})", "no \"audio\""},
        {R"({"line":1,"operation":"Assess","audio":"a","text":"t","status":"ok","score":1})", "no \"seconds\""},
        {R"({"operation":"Assess","audio":"a","text":"t","seconds":1,"status":"ok","score":1})", "no \"line\""},
        {R"({"line":0,"operation":"Assess","audio":"a","text":"t","seconds":1,"status":"ok","score":1})",
         "bad value for \"line\""},
        {R"({"line":1.5,"operation":"Assess","audio":"a","text":"t","seconds":1,"status":"ok","score":1})",
         "expected a whole number"},
        {R"({"line":1,"operation":"Judge","audio":"a","text":"t","seconds":1,"status":"ok","score":1})",
         "bad value for \"operation\""},
        {R"({"line":1,"operation":"Assess","audio":"a","text":"t","seconds":-1,"status":"ok","score":1})",
         "bad value for \"seconds\""},
        {R"({"line":1,"operation":"Assess","audio":"a","text":"t","seconds":null,"status":"ok","score":1})",
         "expected a number"},
        {"{" + base + R"(,"status":"ok","score":1,"tags":{"v":1}})", "expected '\"'"},
        {"{" + base + R"(,"status":"ok","score":1,})", "expected '\"'"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(parseJsonLine(c.line, error)) << c.line;
        // Looks for a part of the message, because the cursor appends the column or "at the end of
        // the line" to its own.
        EXPECT_NE(error.find(c.error), std::string::npos) << c.line << "\n gave: " << error;
    }
}

// Gathers what both callbacks received along with the returned counts.
struct Read {
    std::vector<ItemRecord> records;
    std::vector<RejectedLine> rejected;
    ReadStats stats;
};

Read readAll(const std::string& text) {
    Read read;
    std::istringstream in(text);
    read.stats = readJsonLines(
        in, [&](ItemRecord&& r) { read.records.push_back(std::move(r)); },
        [&](const RejectedLine& r) { read.rejected.push_back(r); });
    return read;
}

TEST(ReadJsonLines, ReportsAndSkipsBadLinesAndACutOffTail) {
    const std::string a = formatJsonLine(assessOk());
    const std::string b = formatJsonLine(recogOk("red", "red"));
    // Five lines: a good one, a blank one, a broken one, a good one ending in CRLF, and the first
    // 30 bytes of a record without a line end.
    const std::string text = a + "\n\n" + "{\"line\":\n" + b + "\r\n" + b.substr(0, 30);
    const Read read = readAll(text);
    ASSERT_EQ(read.records.size(), 2u);
    EXPECT_EQ(read.records[0].line, 12u);
    EXPECT_EQ(read.records[1].line, 7u);
    ASSERT_EQ(read.rejected.size(), 2u);
    // The blank line is neither a record nor a refusal, yet it counts in the numbering, so the
    // broken line is number 3 and the tail number 5.
    EXPECT_EQ(read.rejected[0].lineNumber, 3u);
    EXPECT_EQ(read.rejected[1].lineNumber, 5u);
    EXPECT_NE(read.rejected[1].reason.find("cut off"), std::string::npos) << read.rejected[1].reason;
    EXPECT_EQ(read.stats.records, 2u);
    EXPECT_EQ(read.stats.rejected, 2u);
    // All but the 30 bytes of the tail, with the blank line, the broken line and the '\r'
    // included.
    EXPECT_EQ(read.stats.completeBytes, text.size() - 30);
    EXPECT_TRUE(read.stats.unterminatedTail);
    // Both flags are set here. The next test has a tail that is unterminated but not refused.
    EXPECT_TRUE(read.stats.tailRejected);
}

// A missing line end alone doesn't cost a record, but the bytes of that line don't count as
// complete: a single line without its end gives one record and 0 complete bytes.
TEST(ReadJsonLines, KeepsAWholeLastLineThatOnlyLacksItsLineEnd) {
    const std::string a = formatJsonLine(assessOk());
    const struct {
        std::string text;
        std::uint64_t records;
        std::uint64_t completeBytes;
        bool unterminated;
    } cases[] = {
        {"", 0, 0, false},
        {a + "\n", 1, a.size() + 1, false},
        {a + "\n" + a, 2, a.size() + 1, true},
        {a, 1, 0, true},
    };
    for (const auto& c : cases) {
        const Read read = readAll(c.text);
        EXPECT_EQ(read.stats.records, c.records) << c.text;
        EXPECT_TRUE(read.rejected.empty()) << c.text;
        EXPECT_EQ(read.stats.completeBytes, c.completeBytes) << c.text;
        EXPECT_EQ(read.stats.unterminatedTail, c.unterminated) << c.text;
        EXPECT_FALSE(read.stats.tailRejected) << c.text;
    }
}

}  // namespace
}  // namespace vokt::eval
