// What the tester does with arguments that no operator should give it: as
// long as the system allows, or full of invalid text and control characters.
// Every case checks the whole of stdout, the line that the tester adds on
// stderr (if any), the engine's calls, and that the run ends.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <vokt/test/tester_fixture.h>
#include <vokt/test/transcripts.h>

namespace vokt::e2e {
namespace {

// ASCII text as the UTF-16 units it converts to.
std::u16string widened(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// The longest single argument that execve passes on Linux: 32 pages, its NUL
// included. A megabyte can only go in several arguments.
std::size_t longestArgument() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) * 32 - 1; }

// A text of `size` bytes that reads as words.
std::string words(std::size_t size) {
    static const std::string kPattern = "speak clearly and slowly, please ";
    std::string text;
    text.reserve(size);
    while (text.size() < size) text.append(kPattern, 0, std::min(kPattern.size(), size - text.size()));
    return text;
}

using BadInput = TesterTest;

TEST_F(BadInput, ArgumentsAsLongAsTheSystemAllows) {
    const std::size_t longest = longestArgument();
    const std::string sentence = words(longest);
    const std::string nines(longest, '9');
    const std::string tinyTime = "0." + std::string(longest - 3, '0') + "1";
    const std::string longName(longest, 'n');
    script("SCORE", "50");
    script("SENTENCE", "one");

    const struct {
        std::vector<std::string> args;
        std::string out, err;
        std::vector<std::string> log;
    } cases[] = {
        {{"RecordAndAssess", nines, sentence},
         recordAndAssessTranscript(sentence, "inf", "50"),
         "",
         createCallDestroy("call RecordAndAssess recordTime=" + f64(std::numeric_limits<double>::infinity()) +
                           " sentence=" + u16(sentence) + " score=" + f64(0.0))},
        {{"Assess", sentence, sentence},
         assessTranscript(sentence, sentence, "50"),
         "",
         createCallDestroy("call Assess wavFilename=" + u16(sentence) + " sentence=" + u16(sentence) +
                           " score=" + f64(0.0))},
        // No file name is that long: the list does not open, and the engine
        // still gets the name.
        {{"Recog", sentence, longName},
         recogTranscript(sentence, longName, "", "one"),
         openWarning(longName, "File name too long"),
         createCallDestroy("call Recog wavFilename=" + u16(sentence) + " candidateSentenceList=" + u16(longName) +
                           " sentence=null")},
        {{"RecordAndRecog", tinyTime, longName},
         recordAndRecogTranscript(longName, "", "0", "one"),
         openWarning(longName, "File name too long"),
         createCallDestroy("call RecordAndRecog recordTime=" + f64(0.0) + " candidateSentenceList=" + u16(longName) +
                           " sentence=null")},
        {{longName, sentence, sentence}, unknownFunction(longName), "", {"create", "destroy"}},
        // A megabyte of arguments in all, but too many of them.
        {std::vector<std::string>(8, sentence), usage(tester_), "", {}},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(log_);
        const ProcessResult r = run(c.args);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.status, 0) << c.args[0].substr(0, 20);
        EXPECT_TRUE(r.out == c.out) << c.args[0].substr(0, 20) << ": stdout differs, " << r.out.size() << " bytes, "
                                    << c.out.size() << " expected";
        EXPECT_TRUE(r.err == c.err) << c.args[0].substr(0, 20) << ": " << r.err.substr(0, 200);
        EXPECT_TRUE(engineLog() == c.log) << c.args[0].substr(0, 20) << ": the engine log differs";
    }
}

TEST_F(BadInput, ArgumentsWithInvalidTextAndControlCharactersPassAsTheyAre) {
    // Each ill-formed piece becomes one U+FFFD per maximal subpart on the
    // way to the engine; on the console every byte stays as it came.
    const std::string bad = "a\xFF\xC3(\xED\xA0\x80)\x01\x1B[7m\t\r\n\x7F\xF4\x90\x80\x80\xC3\xA9";
    const std::u16string badUnits =
        u"a\uFFFD\uFFFD(\uFFFD\uFFFD\uFFFD)\u0001\u001B[7m\t\r\n\u007F\uFFFD\uFFFD\uFFFD\uFFFD\u00E9";
    const std::string list = file("list " + bad, "one\n");
    script("SCORE", "1");
    script("SENTENCE", "one");

    const struct {
        std::vector<std::string> args;
        std::string out;
        std::vector<std::string> log;
    } cases[] = {
        {{bad, "1", "2"}, unknownFunction(bad), {"create", "destroy"}},
        {{"RecordAndAssess", "3", bad},
         recordAndAssessTranscript(bad, "3", "1"),
         createCallDestroy("call RecordAndAssess recordTime=" + f64(3) + " sentence=" + u16(badUnits) +
                           " score=" + f64(0.0))},
        {{"Recog", bad, list},
         recogTranscript(bad, list, "1. one\n2. \n", "one"),
         createCallDestroy("call Recog wavFilename=" + u16(badUnits) +
                           " candidateSentenceList=" + u16(widened(work_ + "/list ") + badUnits) + " sentence=null")},
        {{"RecordAndRecog", "2", list},
         recordAndRecogTranscript(list, "1. one\n2. \n", "2", "one"),
         createCallDestroy("call RecordAndRecog recordTime=" + f64(2) +
                           " candidateSentenceList=" + u16(widened(work_ + "/list ") + badUnits) + " sentence=null")},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(log_);
        const ProcessResult r = run(c.args);
        EXPECT_EQ(r.status, 0) << c.args[0];
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(engineLog(), c.log);
    }

    // Only C white space leads into a recording time; other control
    // characters and a no-break space end it before it begins.
    const struct {
        std::string text;
        double value;
        const char* shown;
    } times[] = {
        {"\v\f\r\n \t7x", 7, "7"},
        {"\x01"
         "7",
         0, "0"},
        {"\xC2\xA0"
         "7",
         0, "0"},
        {"7\x1B[2J", 7, "7"},
        {"\xFF"
         "7",
         0, "0"},
    };
    for (const auto& t : times) {
        std::filesystem::remove(log_);
        const ProcessResult r = run({"RecordAndAssess", t.text, "s"});
        EXPECT_EQ(r.out, recordAndAssessTranscript("s", t.shown, "1"));
        EXPECT_EQ(engineLog(), createCallDestroy("call RecordAndAssess recordTime=" + f64(t.value) +
                                                 " sentence=" + u16(std::string("s")) + " score=" + f64(0.0)));
    }
}

}  // namespace
}  // namespace vokt::e2e
