/*
 * Pins down the text form of an item record from both sides: the exact line formatJsonLine writes,
 * and what parseJsonLine reads back or refuses. Small builders make valid records, which the tests
 * alter, format and parse again, comparing field by field and in places byte for byte. Tables of
 * malformed lines are matched against a fragment of the error message, so the wording of those
 * messages is part of what is tested. The last tests feed whole texts to readJsonLines and check
 * its callbacks, line numbers and byte counts, including a last line that has no line end.
 */
#include <vokt/eval/json_lines.h>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <sstream>
#include <vector>

namespace vokt::eval {
namespace {

// Why parseJsonLine refuses `line`; nothing when it reads.
std::optional<std::string> refusal(std::string_view line) {
    try {
        // The record itself is dropped, since only acceptance or refusal matters here. An
        // exception of a type other than JsonLineError passes through and fails the calling test.
        parseJsonLine(line);
    } catch (const JsonLineError& refused) {
        return std::string(refused.what());
    }
    return std::nullopt;
}

// The base record that ended, withWords and withWordsError start from. The expected lines below
// spell out its values, so changing one here means changing those texts as well.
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

// The verdict is left to judgeRecognition instead of being set by hand, so the records carry the
// value real code would give them. An empty expected text stands for an item without a verdict:
// its written line has no "matched" key.
ItemRecord recogOk(const char* expected, const char* sentence) {
    ItemRecord r;
    r.line = 7;
    r.operation = Operation::Recog;
    r.audio = "rec/b.wav";
    r.text = "lists/colours.txt";
    r.expected = expected;
    r.status = Status::Ok;
    r.sentence = sentence;
    // Must come after expected and sentence are filled in, because the verdict is made from the
    // record as it stands at this call.
    judgeRecognition(r);
    r.seconds = 1.25;
    return r;
}

// Turns the base record into one that did not end ok. The score goes back to 0 because it is not
// written for such a record; a value left over from assessOk would be lost on the way through the
// file and make expectSame fail.
ItemRecord ended(Status status, const char* description) {
    ItemRecord r = assessOk();
    r.status = status;
    r.score = 0;
    r.description = description;
    // Only a failed item carries a result code. The parser demands "hresult" on a failed record,
    // and the written form of this value is the string "0x80070002".
    if (status == Status::Failed) r.hresult = 0x80070002u;
    r.seconds = 120;
    return r;
}

// Compares field by field, so that a mismatch names the field that differs. A field added to
// ItemRecord has to be added here too, or the round-trip tests will not notice when it is lost.
void expectSame(const ItemRecord& a, const ItemRecord& b) {
    EXPECT_EQ(a.line, b.line);
    EXPECT_EQ(a.operation, b.operation);
    EXPECT_EQ(a.audio, b.audio);
    EXPECT_EQ(a.text, b.text);
    EXPECT_EQ(a.expected, b.expected);
    EXPECT_EQ(a.tags, b.tags);
    EXPECT_EQ(a.status, b.status);
    // NaN is unequal even to itself, so a missing score needs its own check. It is written as null
    // and has to come back as NaN, not as 0.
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
    // ASSERT leaves this function when the sizes differ, which keeps the loop below from indexing
    // past the end of b.words. It does not end the calling test.
    ASSERT_EQ(a.words.size(), b.words.size());
    for (std::size_t i = 0; i < a.words.size(); ++i) {
        EXPECT_EQ(a.words[i].word, b.words[i].word);
        // Word scores are compared directly, unlike the item's score above, so the records passed
        // in need finite ones.
        EXPECT_EQ(a.words[i].score, b.words[i].score);
        EXPECT_EQ(a.words[i].start, b.words[i].start);
        EXPECT_EQ(a.words[i].end, b.words[i].end);
        EXPECT_EQ(a.words[i].kind, b.words[i].kind);
        EXPECT_EQ(a.words[i].heard, b.words[i].heard);
    }
    EXPECT_EQ(a.wordsError, b.wordsError);
}

ItemRecord withWords() {
    ItemRecord r = assessOk();
    // One word of each kind. The second alone has a heard text, the third has a two-byte UTF-8
    // character and quotes to be escaped, and it starts and ends at 0.9: a word of zero length is
    // valid.
    r.words = {{"Hello", 87.5, 0.12, 0.48, WordKind::Good, ""},
               {"world", 20, 0.5, 0.9, WordKind::Mispronounced, "ward"},
               {"caf\xC3\xA9 \"x\"", 0, 0.9, 0.9, WordKind::Missing, ""}};
    return r;
}

// The words stay empty here, since a record holding both words and an error about them is refused
// when read.
ItemRecord withWordsError(const char* error) {
    ItemRecord r = assessOk();
    r.wordsError = error;
    return r;
}

// The whole line is compared, so the order of the keys and the form of the numbers are fixed along
// with the choice of keys. Tags are written even when empty, as "tags":{}, while "matched" is
// absent when expected is empty, and "hresult" appears for the failed record but not for the
// timeout.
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
    for (const auto& c : cases) EXPECT_EQ(formatJsonLine(c.record), c.line);
}

// Three cases: a list of words, an error in place of the list, and a word whose score is not
// finite. "heard" is written only for the word that has one, and the list stands between "score"
// and "seconds".
TEST(FormatJsonLine, WritesTheWordsOfAnAssessItemAfterItsScore) {
    ItemRecord notFinite = withWords();
    // Keeps just "Hello", so that the expected line stays short while its score becomes NaN and is
    // written as null.
    notFinite.words.resize(1);
    notFinite.words[0].score = std::nan("");
    const struct {
        ItemRecord record;
        const char* line;
    } cases[] = {
        {withWords(), R"({"line":12,"operation":"Assess","audio":"a.wav","text":"Hello world","expected":"exact",)"
                      R"("tags":{"voice":"slt","condition":"clean"},"status":"ok","score":87.5,)"
                      R"("words":[{"word":"Hello","score":87.5,"start":0.12,"end":0.48,"kind":"good"},)"
                      R"({"word":"world","score":20,"start":0.5,"end":0.9,"kind":"mispronounced","heard":"ward"},)"
                      R"({"word":"café \"x\"","score":0,"start":0.9,"end":0.9,"kind":"missing"}],"seconds":0.53})"},
        {withWordsError("word 2's score 140 is outside 0 to 100"),
         R"({"line":12,"operation":"Assess","audio":"a.wav","text":"Hello world","expected":"exact",)"
         R"("tags":{"voice":"slt","condition":"clean"},"status":"ok","score":87.5,)"
         R"("words_error":"word 2's score 140 is outside 0 to 100","seconds":0.53})"},
        {notFinite, R"({"line":12,"operation":"Assess","audio":"a.wav","text":"Hello world","expected":"exact",)"
                    R"("tags":{"voice":"slt","condition":"clean"},"status":"ok","score":87.5,)"
                    R"("words":[{"word":"Hello","score":null,"start":0.12,"end":0.48,"kind":"good"}],"seconds":0.53})"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatJsonLine(c.record), c.line);
    // Words belong to an Assess item that ended ok: on any other they are
    // not written.
    ItemRecord failed = withWords();
    failed.status = Status::Failed;
    // The search is for a bare substring, so it relies on no other part of the line containing
    // "words"; the text "Hello world" does not.
    EXPECT_EQ(formatJsonLine(failed).find("words"), std::string::npos);
}

// A record with words reads back as it was, and is written again byte for
// byte: merge and --resume tell a result read twice by its bytes.
TEST(ParseJsonLine, ReadsBackTheWordsByteForByte) {
    // Values that a careless writer would damage: 1/3 needs sixteen digits to read back exactly,
    // 1e-9 is written with an exponent, and the heard text mixes a two-byte character with a tab
    // that must be escaped.
    ItemRecord odd = withWords();
    odd.words[0].score = 1.0 / 3;
    odd.words[0].start = 1e-9;
    odd.words[1].heard = "w\xC3\xB6rd\ttab";
    for (const ItemRecord& record : {withWords(), odd, withWordsError("Word failed with 0x8000FFFF: x (for word 1)")}) {
        const std::string line = formatJsonLine(record);
        const ItemRecord back = parseJsonLine(line);
        // Equal fields and equal bytes are separate demands. A reader and writer could agree on
        // the values and still differ in number format or key order, which only the second check
        // would show.
        expectSame(back, record);
        EXPECT_EQ(formatJsonLine(back), line);
    }
}

// Each case breaks one rule of the word list, and the message has to name the word by its position
// counted from 1. A word needs "word", "score", "start", "end" and "kind", while "heard" may be
// left out but must be a string when given.
TEST(ParseJsonLine, RefusesWordsThatAreMalformedOrDoNotApply) {
    // Left without its closing brace so that each case can add keys. The words helper below adds
    // the "words" key and then closes the object.
    const std::string head =
        R"({"line":1,"operation":"Assess","audio":"a","text":"t","seconds":1,"status":"ok","score":1)";
    // The members of a valid word without the braces around them, so that a case can append
    // another key, such as a second "score", or leave a bracket out.
    const std::string word = R"("word":"w","score":50,"start":0.1,"end":0.2,"kind":"good")";
    const auto words = [&head](const std::string& value) { return head + R"(,"words":)" + value + "}"; };
    const struct {
        std::string line;
        const char* error;
    } cases[] = {
        {words(R"({})"), "\"words\" is not an array"},
        {words(R"("w")"), "\"words\" is not an array"},
        {words(R"([1])"), "word 1 is not an object"},
        {words("[{" + word + "},[]]"), "word 2 is not an object"},
        {words(R"([{"score":50,"start":0.1,"end":0.2,"kind":"good"}])"), "word 1 has no \"word\""},
        {words(R"([{"word":"w","start":0.1,"end":0.2,"kind":"good"}])"), "word 1 has no \"score\""},
        {words(R"([{"word":"w","score":50,"end":0.2,"kind":"good"}])"), "word 1 has no \"start\""},
        {words(R"([{"word":"w","score":50,"start":0.1,"kind":"good"}])"), "word 1 has no \"end\""},
        {words(R"([{"word":"w","score":50,"start":0.1,"end":0.2}])"), "word 1 has no \"kind\""},
        {words(R"([{"word":7,"score":50,"start":0.1,"end":0.2,"kind":"good"}])"), "expected '\"'"},
        {words(R"([{"word":"w","score":"50","start":0.1,"end":0.2,"kind":"good"}])"), "expected a number"},
        {words(R"([{"word":"w","score":50,"start":true,"end":0.2,"kind":"good"}])"), "expected a number"},
        {words(R"([{"word":"w","score":50,"start":0.1,"end":0.2,"kind":1}])"), "expected '\"'"},
        {words(R"([{"word":"w","score":50,"start":0.1,"end":0.2,"kind":"good","heard":null}])"), "expected '\"'"},
        {words(R"([{"word":"w","score":50,"start":0.1,"end":0.2,"kind":"great"}])"),
         "word 1's kind \"great\" is none of good, mispronounced, missing"},
        {words("[{" + word + R"(,"score":3}])"), "word 1 gives \"score\" twice"},
        {words("[{" + word + "},{" + R"("word":"w","score":50,"start":0.3,"end":0.2,"kind":"good")" + "}]"),
         "word 2 ends before it starts"},
        {words("[{" + word + "}"), "expected ']'"},
        {words("[{" + word + "},]"), "word 2 is not an object"},
        {head + R"(,"words":[{)" + word + R"(}],"words":[]})", "key \"words\" given twice"},
        {head + R"(,"words_error":3})", "expected '\"'"},
        {head + R"(,"words":[{)" + word + R"(}],"words_error":"e"})", "both \"words\" and \"words_error\""},
        {R"({"line":1,"operation":"Assess","audio":"a","text":"t","seconds":1,"status":"failed","hresult":)"
         R"("0x80004005","description":"d","words":[]})",
         "\"words\" on Assess failed"},
        {R"({"line":1,"operation":"Recog","audio":"a","text":"t","seconds":1,"status":"ok","sentence":"s",)"
         R"("words_error":"e"})",
         "\"words_error\" on Recog ok"},
    };
    for (const auto& c : cases) {
        // A line that is wrongly accepted gets a placeholder text instead of an empty optional, so
        // the comparison fails with a readable message and the loop goes on to the remaining
        // cases.
        const std::string error = refusal(c.line).value_or("(read as a record)");
        // Only a fragment is looked for, because the cursor's own errors end with a position, such
        // as "at column 3", that the table leaves out.
        EXPECT_NE(error.find(c.error), std::string::npos) << c.line << "\n gave: " << error;
    }
}

// Keys may come in any order within a word, and those not known are skipped whole, whatever they
// hold. That lets a reader accept lines whose words carry additional keys.
TEST(ParseJsonLine, SkipsUnknownKeysInsideAWordAndReadsRecordsWithoutWords) {
    // The unknown "phones" value nests objects that have a "score" of their own, which must not be
    // taken for the word's. The "}" inside the string of "future" must not end the word either.
    const std::string line =
        R"({"line":1,"operation":"Assess","audio":"a","text":"t","seconds":1,"status":"ok","score":1,)"
        R"("words":[ { "phones" : [ {"p":"h","score":3} ], "kind":"missing", "end":0.2, "start":0.1, "score":null,)"
        R"( "word":"w", "future":"}" } ]})";
    const ItemRecord record = parseJsonLine(line);
    ASSERT_EQ(record.words.size(), 1u);
    EXPECT_EQ(record.words[0].word, "w");
    // A null score reads as NaN, the counterpart of writing NaN as null.
    EXPECT_TRUE(std::isnan(record.words[0].score));
    EXPECT_EQ(record.words[0].kind, WordKind::Missing);
    EXPECT_TRUE(record.words[0].heard.empty());
    // A results file written before words were kept.
    const ItemRecord old = parseJsonLine(formatJsonLine(assessOk()));
    EXPECT_TRUE(old.words.empty());
    EXPECT_TRUE(old.wordsError.empty());
}

TEST(ParseJsonLine, ReadsBackEveryKindOfRecord) {
    // Here the quotes and the two-byte character are in both expected and sentence, so both fields
    // go through escaping and back.
    ItemRecord odd = recogOk("caf\xC3\xA9 \"quoted\"", "caf\xC3\xA9 \"quoted\"");
    // Holds backslashes and, after "tab", a real tab character, so both kinds of escape are needed
    // in one string.
    odd.audio = "C:\\corpus\\tab\there.wav";
    // The second tag has an empty name and an empty value, and must not be dropped as if it were
    // absent.
    odd.tags = {{"speaker", "\xE2\x82\xAC\n"}, {"", ""}};
    ItemRecord nan = assessOk();
    nan.score = std::nan("");
    ItemRecord big = assessOk();
    // The largest 64-bit value. Reading it through a double would round it up to
    // 18446744073709551616, so this case fails unless line numbers are parsed as integers.
    big.line = 18446744073709551615u;
    big.score = 1.0 / 3;
    big.seconds = 1e-9;
    // The failed record with an empty description matters: the key is required when reading, so
    // the writer has to give it even when there is nothing in it.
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
        expectSame(parseJsonLine(line), record);
    }
}

// Works because the closing brace is the last character written: every shorter prefix leaves the
// object open. A format that put something optional after the brace would break this.
TEST(ParseJsonLine, RefusesEveryCutOffLine) {
    // An interrupted run can leave any prefix of a line behind; none of them
    // may pass for a record.
    for (const ItemRecord& record :
         {assessOk(), recogOk("red", "green"), ended(Status::Failed, "gone"), withWords(), withWordsError("e")}) {
        const std::string line = formatJsonLine(record);
        // Starts with the empty prefix and stops one short of the full length, since the full line
        // is a valid record. A line of 200 characters gives 200 refusals, for lengths 0 to 199.
        for (std::size_t length = 0; length < line.size(); ++length) {
            const auto error = refusal(std::string_view(line).substr(0, length));
            // Has to be an ASSERT, because the next line dereferences the optional.
            ASSERT_TRUE(error) << line.substr(0, length);
            EXPECT_FALSE(error->empty());
        }
    }
}

TEST(ParseJsonLine, KeepsTagsWhoseNamesCameOutTheSame) {
    // Two columns named "v\xFF" and "v\xFE" are both written as "v" U+FFFD.
    ItemRecord record = assessOk();
    record.tags = {{"v\xFF", "a"}, {"v\xFE", "b"}};
    const ItemRecord back = parseJsonLine(formatJsonLine(record));
    // Both entries survive, in order, though their names are now equal. A repeated tag name is
    // therefore accepted, while a repeated key of the record itself is refused as given twice.
    EXPECT_EQ(back.tags, (Tags{{"v\xEF\xBF\xBD", "a"}, {"v\xEF\xBF\xBD", "b"}}));
}

TEST(ParseJsonLine, KeepsTheVerdictMadeOnTheBytesBeforeTheyWereRepaired) {
    // Expected "caf\xE9" (not UTF-8) did not match the sentence "caf" U+FFFD;
    // in the file both read "caf" U+FFFD, and the verdict still stands.
    ItemRecord record = recogOk("caf\xE9", "caf\xEF\xBF\xBD");
    // The rest of the test means nothing unless the verdict starts out false, so it stops here
    // otherwise.
    ASSERT_FALSE(record.matched);
    const ItemRecord back = parseJsonLine(formatJsonLine(record));
    // The two texts are now equal, so judging again after reading would turn the verdict to true.
    // The reader must take "matched" from the line as it is.
    EXPECT_EQ(back.expected, back.sentence);
    EXPECT_FALSE(back.matched);
}

TEST(ParseJsonLine, SkipsUnknownKeysAndToleratesOrderAndBlanks) {
    // Besides the odd order and blanks, the line leaves out "expected" and "tags", which then read
    // as empty. The unknown keys hold a nested array, a null, a string containing a brace and a
    // plain number.
    const char* line = R"( { "seconds" : 2 , "status":"ok", "future":{"nested":[1,{"x":null}],"s":"}"}, "score":50,)"
                       R"( "text":"t", "audio":"a", "operation":"Assess", "line":3, "worker":4 } )";
    const ItemRecord record = parseJsonLine(line);
    EXPECT_EQ(record.line, 3u);
    EXPECT_EQ(record.score, 50);
    EXPECT_EQ(record.seconds, 2);
    EXPECT_TRUE(record.expected.empty());
    EXPECT_TRUE(record.tags.empty());
}

// Which keys are required or forbidden depends on operation and status together. Assess ok needs
// "score", Recog ok needs "matched" just when "expected" is given, failed needs "hresult" and
// "description", and timeout and crashed need "description". A key that does not belong is
// refused, not ignored, though it would be skipped if it were unknown.
TEST(ParseJsonLine, RefusesRecordsThatAreWrongOrContradictThemselves) {
    // Has neither braces nor a status, so that each case can supply the part under test.
    const std::string base = R"("line":1,"operation":"Assess","audio":"a","text":"t","seconds":1)";
    // Leaves out "expected" as well, so a case can show both sides of the rule: "matched" missing
    // when there is an expected text, and "matched" given when there is none.
    const std::string recog = R"("line":1,"operation":"Recog","audio":"a","text":"t","seconds":1)";
    // The code 2147500037 is the same value as 0x80004005 but is refused, since only the string
    // form is read. "seconds" may be neither null nor negative, unlike "score", for which null is
    // allowed. A comma before the closing brace fails because another key must follow it.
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
        const std::string error = refusal(c.line).value_or("(read as a record)");
        EXPECT_NE(error.find(c.error), std::string::npos) << c.line << "\n gave: " << error;
    }
}

// Everything one run of readJsonLines hands out, gathered so that a test can look at it after the
// call.
struct Read {
    std::vector<ItemRecord> records;
    std::vector<RejectedLine> rejected;
    ReadStats stats;
};

// The callbacks append in the order they are called, so both lists keep the order of the input.
// Each record is passed as an rvalue and moved into the list, while rejected lines are copied.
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
    // Five lines: a record, an empty line, an object broken off before its value, a record ended
    // by CR LF, and the first 30 characters of a record with no line end. The empty line counts as
    // neither record nor rejected but still takes a number, so the rejected ones are 3 and 5.
    const std::string text = a + "\n\n" + "{\"line\":\n" + b + "\r\n" + b.substr(0, 30);
    const Read read = readAll(text);
    // An ASSERT, as is the one on the rejected lines, because the elements are indexed right
    // after.
    ASSERT_EQ(read.records.size(), 2u);
    EXPECT_EQ(read.records[0].line, 12u);
    EXPECT_EQ(read.records[1].line, 7u);
    ASSERT_EQ(read.rejected.size(), 2u);
    EXPECT_EQ(read.rejected[0].lineNumber, 3u);
    EXPECT_EQ(read.rejected[1].lineNumber, 5u);
    EXPECT_NE(read.rejected[1].reason.find("cut off"), std::string::npos) << read.rejected[1].reason;
    EXPECT_EQ(read.stats.records, 2u);
    EXPECT_EQ(read.stats.rejected, 2u);
    // Counts the bytes up to and including the last line end. The rejected third line and the CR
    // are part of it; only the 30 bytes of the tail are left out.
    EXPECT_EQ(read.stats.completeBytes, text.size() - 30);
    EXPECT_TRUE(read.stats.unterminatedTail);
    EXPECT_TRUE(read.stats.tailRejected);
}

// A last line without its line end is still delivered when it parses. The stats report it as
// unterminated but not as rejected, which is how a caller tells a whole record from a broken one.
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
