// The tester's console transcripts, byte for byte, against the scripted
// engine: what each dialogue writes, what crosses to the engine, how a run
// ends on each path.
#include <cmath>
#include <filesystem>
#include <limits>
#include <thread>

#include <vokt/test/tester_fixture.h>
#include <vokt/test/transcripts.h>

namespace vokt::e2e {
namespace {

using Transcripts = TesterTest;

// The tester takes exactly three arguments: a function name and its two operands. The lists here
// hold none, one, two and four. The last one, four empty strings, shows that an empty argument
// still counts towards the total.
TEST_F(Transcripts, WrongArgumentCountsPrintUsageWithoutTouchingTheEngine) {
    const std::vector<std::vector<std::string>> argumentLists = {
        {}, {"Assess"}, {"Assess", "a.wav"}, {"Assess", "a.wav", "Hello", "world"}, {"", "", "", ""}};
    for (const auto& args : argumentLists) {
        // Input stays open and unwritten: a wait for Enter would hang the run.
        const ProcessResult r = runProcess(spec(args, Input::OpenPipe));
        EXPECT_FALSE(r.timedOut);
        // Usage is an ordinary ending: status 0, with the text on standard output and nothing on
        // standard error.
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, usage(program_));
        EXPECT_EQ(r.err, "");
    }
    // One log covers all five runs, so a create in any of them would show here.
    EXPECT_TRUE(engineLog().empty()) << "the engine was never created";
}

// Names match whole and by case: a wrong case, a missing or extra letter, a trailing space and an
// empty name all fall through to the unknown-function dialogue. The engine is still created and
// released, but no call is made on it.
TEST_F(Transcripts, UnknownNamesCreateAndReleaseTheEngineAndReadOneCharacter) {
    for (const std::string name : {"assess", "ASSESS", "Asses", "Assesss", "Assess ", "", "Recogn", "recordAndRecog"}) {
        RunningProcess process(spec({name, "1", "2"}, Input::Pipe));
        // Nothing is typed until the prompt has been seen, so the prompt must reach the pipe
        // before the tester reads, not when it exits.
        ASSERT_TRUE(process.waitForOutput(
            [](const std::string& out) { return out.find(kContinuePrompt) != std::string::npos; }));
        process.type("ab");  // one is taken; the other stays unread
        const ProcessResult r = process.wait();
        EXPECT_EQ(r.status, 0) << name;
        EXPECT_EQ(r.out, unknownFunction(name));
        EXPECT_EQ(r.err, "");
    }
    const std::vector<std::string> log = engineLog();
    // The log is not removed between runs, so it gathers eight names times two records, 16 in all.
    // Adding or dropping a name changes this count by two.
    ASSERT_EQ(log.size(), 16u);
    for (std::size_t i = 0; i < log.size(); ++i) EXPECT_EQ(log[i], i % 2 == 0 ? "create" : "destroy");
}

// With no engine registered, the transcript, the status and the empty standard error are the same
// as with one, so a failed creation must stay silent when the name is unknown.
TEST_F(Transcripts, UnknownNamesNeedNoEngine) {
    registerAs(Registration::Nothing);
    const ProcessResult r = run({"Help", "1", "2"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, unknownFunction("Help"));
    EXPECT_EQ(r.err, "");
}

// The spaces and double quotes check that each name survives the command line as one argument,
// both in the transcript and in the engine's log.
TEST_F(Transcripts, AssessPassesBothNamesAndPrintsTheScore) {
    script("SCORE", "87.5");
    const ProcessResult r = run({"Assess", "my file.wav", "She said \"hi\" to me"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, assessTranscript("my file.wav", "She said \"hi\" to me", "87.5"));
    EXPECT_EQ(r.err, "");
    // The log shows the score as the call carries it in, hence 0.0 here although the engine
    // answers 87.5.
    EXPECT_EQ(engineLog(),
              createCallDestroy("call Assess wavFilename=" + u16(std::string("my file.wav")) +
                                " sentence=" + u16(std::string("She said \"hi\" to me")) + " score=" + f64(0.0)));
}

// The time is read from the longest numeric start of the text: "3s" gives 3, and "abc" and "" give
// 0. D works as an exponent letter, so "1D3" is 1000, and a value too large for a double becomes
// infinity. None of these is refused.
TEST_F(Transcripts, RecordAndAssessShowsAndPassesTheParsedTime) {
    const struct {
        const char* text;
        double value;
        // The time is shown as parsed, not as typed: "2.50" becomes "2.5". Six significant digits
        // are kept and exponents have three digits, so 2000000, which needs seven digits, reads
        // "2e+006".
        const char* shown;
    } times[] = {
        {"2.50", 2.5, "2.5"},   {"1e1", 10, "10"},
        {"3s", 3, "3"},         {"abc", 0, "0"},
        {"-2", -2, "-2"},       {"1D3", 1000, "1000"},
        {"", 0, "0"},           {"1e999", std::numeric_limits<double>::infinity(), "inf"},
        {"2e6", 2e6, "2e+006"},
    };
    for (const auto& t : times) {
        // The log runs on through the whole test, so it is removed before each run to let the
        // comparison below see just that run's three records.
        std::filesystem::remove(log_);
        script("SCORE", "100");
        const ProcessResult r = run({"RecordAndAssess", t.text, "Good morning"});
        EXPECT_EQ(r.status, 0);
        // The transcript helper takes the sentence before the time, while the engine's call logs
        // the time first.
        EXPECT_EQ(r.out, recordAndAssessTranscript("Good morning", t.shown, "100"));
        EXPECT_EQ(engineLog(), createCallDestroy("call RecordAndAssess recordTime=" + f64(t.value) + " sentence=" +
                                                 u16(std::string("Good morning")) + " score=" + f64(0.0)));
    }
}

TEST_F(Transcripts, ScoresPrintAsTheyComeWithoutClamping) {
    const struct {
        const char* score;
        const char* shown;
    } scores[] = {
        {"100", "100"},
        {"87.5", "87.5"},
        {"66.666666", "66.6667"},
        {"0", "0"},
        {"-12.25", "-12.25"},
        {"250", "250"},
        {"1234567", "1.23457e+006"},
        {"0.00001", "1e-005"},
        {"inf", "inf"},
        {"-inf", "-inf"},
        {"0x7FF8000000000001", "nan"},
        {"0xFFF8000000000000", "nan"},
        {"", "0"},  // never stored: stays 0
    };
    for (const auto& s : scores) {
        script("SCORE", s.score);
        const ProcessResult r = run({"Assess", "a.wav", "s"});
        EXPECT_EQ(r.out, assessTranscript("a.wav", "s", s.shown)) << s.score;
        EXPECT_EQ(r.status, 0);
    }
}

// The listing drops the CR of each CR LF and numbers the blank third line. The line feed after
// "See you" opens one more entry, so four lines give a fifth, empty one.
TEST_F(Transcripts, RecogListsTheCandidatesAndPrintsTheSentence) {
    const std::string list = file("list.txt", "Good morning\r\nGood night\r\n\r\nSee you\n");
    script("SENTENCE", "Good night");
    const ProcessResult r = run({"Recog", "speech.wav", list});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, recogTranscript("speech.wav", list, "1. Good morning\n2. Good night\n3. \n4. See you\n5. \n",
                                     "Good night"));
    EXPECT_EQ(r.err, "");
    // The engine receives the list's path, not its lines, and the sentence goes in as a null
    // string for the engine to fill.
    EXPECT_EQ(engineLog(), createCallDestroy("call Recog wavFilename=" + u16(std::string("speech.wav")) +
                                             " candidateSentenceList=" + u16(list) + " sentence=null"));
}

// This list has no final line feed, so its two lines give exactly two entries, without the empty
// one at the end.
TEST_F(Transcripts, RecordAndRecogListsThenRecordsAndPrintsTheSentence) {
    const std::string list = file("list.txt", "one\ntwo");
    script("SENTENCE", "two");
    const ProcessResult r = run({"RecordAndRecog", "4", list});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, recordAndRecogTranscript(list, "1. one\n2. two\n", "4", "two"));
    EXPECT_EQ(engineLog(), createCallDestroy("call RecordAndRecog recordTime=" + f64(4) +
                                             " candidateSentenceList=" + u16(list) + " sentence=null"));
}

TEST_F(Transcripts, RecognisedSentencesPrintWholeOrEmpty) {
    // The results are printed in the active code page: UTF-8 on POSIX, 1252
    // under Wine, where what it cannot show becomes question marks.
    std::string longChinese, longChineseUnits;
    // Three hundred pairs make 600 UTF-16 units, which is 1800 bytes of UTF-8 on POSIX and 600
    // question marks under Wine. A result cut at a few hundred characters would fail the
    // comparison.
    for (int i = 0; i < 300; ++i) {
        longChinese += byPlatform("\xE4\xBD\xA0\xE5\xA5\xBD", "??");  // two characters
        // Units are separated by single spaces, so the first pair goes in without a leading one.
        longChineseUnits += i == 0 ? "4F60 597D" : " 4F60 597D";
    }
    const struct {
        const char* setting;
        std::string value;
        const char* form;
        std::string shown;
    } results[] = {
        {"SENTENCE", "Good night", "normal", "Good night"},
        {"SENTENCE_UNITS", longChineseUnits, "normal", longChinese},
        {"SENTENCE_UNITS", "0043 0061 0066 00E9 D83C DFA4", "normal",
         byPlatform("Caf\xC3\xA9\xF0\x9F\x8E\xA4", "Caf\xE9??")},
        {"SENTENCE_UNITS", "0061 D800 0062", "normal",
         byPlatform("a\xEF\xBF\xBD"
                    "b",
                    "a?b")},                                  // a lone surrogate
        {"SENTENCE_UNITS", "0061 0000 0062", "normal", "a"},  // up to the first NUL
        {"SENTENCE", "", "normal", ""},
        {"SENTENCE", "abc", "unterminated", "abc"},
        // A length prefix that claims a gigantic string. POSIX only: the
        // platform's SysFreeString trusts the prefix when the tester frees it.
        {"SENTENCE", "abc", "huge", ""},
        {"NONE", "", "normal", ""},  // nothing stored: the string stays null
    };
    const std::string list = file("list.txt", "x\n");
    for (const auto& result : results) {
        if (onWine() && std::string(result.form) == "huge") continue;
        scriptSentence(result.setting, result.value, result.form);
        // The label keeps the first 40 characters of the value, since the long row's units alone
        // run to 2999 characters. The one-line list ends in a line feed, hence the empty second
        // entry.
        expectRecognitionShows(list, "1. x\n2. \n", result.shown, result.value.substr(0, 40) + " " + result.form);
    }
}

// What is printed and what crosses can differ. On POSIX the bytes FF and FE are printed raw, while
// the engine gets one U+FFFD for each. The control character and the tab pass through unchanged on
// both sides, and the empty sentence arrives as an empty string, not a null one.
TEST_F(Transcripts, ArgumentsCrossToTheEngineByteForByte) {
    // The tester shows its arguments as it got them and converts them from
    // the active code page. On POSIX that is UTF-8 and the bytes are passed
    // as they are, invalid ones included. Under Wine the UTF-8 command line
    // reaches the tester in code page 1252, where a character that it lacks
    // arrives as a question mark.
    const std::string given =
        byPlatform("caf\xC3\xA9 \xFF\xFE end\x01\t", "caf\xC3\xA9 \xE2\x82\xAC\xC3\xBC \xE4\xBD\xA0 end\x01\t");
    const std::string shown = byPlatform(given, "caf\xE9 \x80\xFC ? end\x01\t");
    // Under Wine the euro sign and the u with diaeresis exist in code page 1252 and reach the
    // engine intact. The Chinese character does not, so the engine receives a real question mark.
    const std::u16string received = onWine() ? std::u16string(u"caf\u00E9 \u20AC\u00FC ? end\u0001\t")
                                             : std::u16string(u"caf\u00E9 \uFFFD\uFFFD end\u0001\t");
    script("SCORE", "1");
    const ProcessResult r = run({"Assess", given, ""});
    EXPECT_EQ(r.out, assessTranscript(shown, "", "1"));
    EXPECT_EQ(engineLog(),
              createCallDestroy("call Assess wavFilename=" + u16(received) + " sentence=u16:[] score=" + f64(0.0)));
}

TEST_F(Transcripts, EachWaitPausesUntilEnter) {
    const std::string list = file("list.txt", "one\n");
    const struct {
        std::vector<std::string> args;
        std::string prompt;
    } dialogues[] = {
        {{"RecordAndAssess", "1", "s"}, recordAndAssessInstruction("s", "1")},
        {{"Assess", "a.wav", "s"}, kStartPrompt + "\n"},
        {{"RecordAndRecog", "1", list}, kStartPrompt},
        {{"Recog", "a.wav", list}, kStartPrompt + "\n"},
    };
    for (const auto& d : dialogues) {
        // Each dialogue needs an empty log, because the check before Enter expects a lone
        // "create".
        std::filesystem::remove(log_);
        RunningProcess process(spec(d.args, Input::Pipe));
        ASSERT_TRUE(
            process.waitForOutput([&](const std::string& out) { return out.find(d.prompt) != std::string::npos; }));
        // This comes before the log is read: once the tester is blocked on input it does nothing
        // more by itself, so the log cannot change under the check. Right after the prompt
        // appears, a call made too early might not be logged yet.
        EXPECT_TRUE(process.waitUntilBlockedReading()) << "waits for input at the first prompt";
        EXPECT_TRUE(process.running()) << "waits at the first prompt";
        EXPECT_EQ(engineLog(), std::vector<std::string>{"create"}) << "the engine is not called before Enter";
        process.type("\n");
        ASSERT_TRUE(process.waitForOutput(
            [](const std::string& out) { return out.find(kContinuePrompt) != std::string::npos; }));
        EXPECT_TRUE(process.waitUntilBlockedReading()) << "waits for input at the closing prompt";
        EXPECT_TRUE(process.running()) << "waits at the closing prompt";
        process.type("\n");
        const ProcessResult r = process.wait();
        EXPECT_EQ(r.status, 0);
        // The three records are create, the call and destroy, so the one Enter led to a single
        // call.
        EXPECT_EQ(engineLog().size(), 3u);
    }
}

// Neither character is a line end, so any character satisfies a wait.
TEST_F(Transcripts, TypedAheadCharactersSatisfyTheLaterWait) {
    // Two characters typed at once serve both waits; the input then stays
    // open, so a third read would hang the run.
    RunningProcess process(spec({"Assess", "a.wav", "s"}, Input::OpenPipe));
    process.type("xy");
    const ProcessResult r = process.wait();
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0);
    // No score is scripted in this test, and the transcript shows 0.
    EXPECT_EQ(r.out, assessTranscript("a.wav", "s", "0"));
}

// On POSIX, writing to a pipe without a reader raises SIGPIPE, which by default ends the process.
// The signal of 0 shows that the tester outlives it, and the three log records show that it goes
// on to call and release the engine.
TEST_F(Transcripts, AClosedOutputPipeDoesNotStopTheRun) {
    ProcessSpec s = spec({"Assess", "a.wav", "s"});
    s.stdoutClosedPipe = true;
    const ProcessResult r = runProcess(s);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.signal, 0) << r.err;
    EXPECT_EQ(engineLog().size(), 3u) << "the engine was called and released";
}

// A listing problem is a warning, not a failure: the engine is still called, its sentence printed
// and the status 0. The three cases are an overlong line, a directory and a missing file.
TEST_F(Transcripts, ListingsThatCannotBeShownAreReportedOnStandardError) {
    // At 512 bytes this is one over the limit, so 511 are shown and the "hidden" line after it is
    // never listed.
    const std::string longLine(512, 'z');
    const std::string list = file("long.txt", "short\n" + longLine + "\nhidden\n");
    const struct {
        std::string list, entries, warning;
    } cases[] = {
        {list, "1. short\n2. " + longLine.substr(0, 511) + "\n",
         "vokt-tester: warning: candidate list \"" + list +
             "\", line 2: longer than 511 bytes; the listing stops here\n"},
        {forTester(work_), "",
         "vokt-tester: warning: cannot open candidate list \"" + forTester(work_) + "\": Is a directory\n"},
        {path("missing.txt"), "",
         "vokt-tester: warning: cannot open candidate list \"" + path("missing.txt") +
             "\": No such file or directory\n"},
    };
    script("SENTENCE", "short");
    for (const auto& c : cases) {
        const ProcessResult r = run({"Recog", "a.wav", c.list});
        EXPECT_EQ(r.status, 0);
        // For the directory and the missing file the entries are empty, and the rest of the
        // transcript stays as usual. The warning must appear on standard error alone, or this
        // exact comparison fails.
        EXPECT_EQ(r.out, recogTranscript("a.wav", c.list, c.entries, "short"));
        EXPECT_EQ(r.err, c.warning);
    }
}

}  // namespace
}  // namespace vokt::e2e
