// vokt-eval keeps what earlier runs made and refuses, before the first item,
// what would make a wrong answer look right: a results file is never
// emptied by a run that cannot start nor overwritten unasked, results to go
// on with must be of the manifest's items, merged results count each item
// once, and a manifest's faults (an expected sentence no candidate holds, a
// WAV file cut short, a wrong encoding, blanks for tabs) stop the run.
#include <cstdint>
#include <filesystem>

#include <vokt/test/eval_fixture.h>

namespace vokt::e2e {
namespace {

using EvalSafety = EvalTest;

std::vector<std::string> assessRows(int count) {
    std::vector<std::string> rows;
    for (int i = 0; i < count; ++i) rows.push_back("Assess\titem" + std::to_string(i) + ".wav\ts\t\tslt");
    return rows;
}

// Looks for a part of standard error. It suits messages whose full text depends on the order in
// which workers finished; where the wording is fixed, the tests compare r.err as a whole instead.
bool says(const ProcessResult& r, const std::string& text) { return r.err.find(text) != std::string::npos; }

TEST_F(EvalSafety, AResultsFileIsLeftAsItWasByARunThatCannotStart) {
    const std::string m = manifest(assessRows(3));
    script("SCORE", "60");
    // This run needs the engine, so it comes before any registerAs below. Its output is the
    // reference the later runs are compared with, hence ASSERT rather than EXPECT.
    ASSERT_EQ(run({"--out", "out.jsonl", m}).status, 0);
    const std::string before = readFile(hostPath("out.jsonl"));
    ASSERT_EQ(results().size(), 3u);
    // Told to replace the file, or to go on with it (its last line cut off,
    // which a run that starts would cut away), by a run with no engine.
    writeFile(hostPath("cut.jsonl"), before.substr(0, before.size() - 10));
    // Dropping ten bytes takes the final newline and the last nine characters of the third record,
    // so the file ends inside a line. A resume that got as far as its repair would shorten the
    // file further, and the comparison below would show it.
    const std::string cut = readFile(hostPath("cut.jsonl"));
    const struct {
        Registration registration;
        std::vector<std::string> args;
        const char* file;
        // Refers to before or cut, the bytes the file held ahead of the case and must still hold
        // after it.
        const std::string& bytes;
    } cases[] = {
        {Registration::Nothing, {"--out", "out.jsonl", m}, "out.jsonl", before},
        {Registration::Nothing, {"--out", "out.jsonl", "--force", m}, "out.jsonl", before},
        {Registration::Nothing, {"--out", "cut.jsonl", "--resume", m}, "cut.jsonl", cut},
        {Registration::MissingLibrary, {"--out", "out.jsonl", "--force", m}, "out.jsonl", before},
    };
    // The cases share out.jsonl and do not restore it between runs, so a case that changed it
    // would make the later ones fail too. Look at the first failure first.
    for (const auto& c : cases) {
        registerAs(c.registration);
        const ProcessResult r = run(c.args);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(readFile(hostPath(c.file)), c.bytes) << ::testing::PrintToString(c.args);
    }
    // Nor does it leave a file where there was none.
    const ProcessResult fresh = run({"--out", "fresh.jsonl", m});
    // The registration of the last case, a library that is missing, is still in force here, which
    // is why this run cannot start either.
    EXPECT_EQ(fresh.status, 2) << fresh.err;
    EXPECT_FALSE(std::filesystem::exists(hostPath("fresh.jsonl")));
}

TEST_F(EvalSafety, ARegistryFileThatIsMissingEmptiesNoResultsFile) {
    if (onWine()) GTEST_SKIP() << "the Windows registry has no file to name";
    const std::string m = manifest(assessRows(3));
    script("SCORE", "60");
    ASSERT_EQ(run({"--out", "out.jsonl", m}).status, 0);
    const std::string before = readFile(hostPath("out.jsonl"));
    // Set only after the first run, which needed a working registry. No file of this name is ever
    // made, and while the variable is set no other registry source is read, so the engine cannot
    // be found elsewhere.
    setEnv("COMRT_REGISTRY", hostPath("no-such.registry"));
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--out", "out.jsonl", m},
                                                 std::vector<std::string>{"--out", "out.jsonl", "--force", m}}) {
        const ProcessResult r = run(args);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(readFile(hostPath("out.jsonl")), before) << ::testing::PrintToString(args);
    }
}

// Four results are made first and then a manifest of one item is used, so the count tells the
// outcomes apart: 4 means kept, 1 replaced, 5 appended to.
TEST_F(EvalSafety, ResultsAreReplacedOnlyWhenForceIsGiven) {
    const std::string m = manifest(assessRows(4));
    script("SCORE", "60");
    ASSERT_EQ(run({"--out", "out.jsonl", m}).status, 0);
    const std::string before = readFile(hostPath("out.jsonl"));
    const std::string one = manifest(assessRows(1), "one.tsv");
    // Counted after the first run, whose engine calls are already in the log, so that the
    // comparison below sees the refused run alone.
    const std::size_t logged = engineLog().size();

    const ProcessResult refused = run({"--out", "out.jsonl", one});
    EXPECT_EQ(refused.status, 2);
    // The whole of standard error is compared, so a further message or a changed word fails here.
    // The file is named as it was given on the command line, not by its full path.
    EXPECT_EQ(refused.err, "vokt-eval: the results file \"out.jsonl\" already holds results; give --resume to go on "
                           "with them, or --force to replace them\n");
    EXPECT_EQ(readFile(hostPath("out.jsonl")), before);
    EXPECT_EQ(engineLog().size(), logged) << "the refused run created an engine";

    const ProcessResult forced = run({"--out", "out.jsonl", "--force", one});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(results().size(), 1u);

    // An empty file holds nothing to lose.
    writeFile(hostPath("empty.jsonl"), "");
    EXPECT_EQ(run({"--out", "empty.jsonl", one}).status, 0);
    EXPECT_EQ(results("empty.jsonl").size(), 1u);
}

// Each refused case breaks a different rule: a line the manifest lacks, a line that holds another
// item, an item of another shard, and an item recorded twice. The last two runs show that the same
// files are accepted with the manifest and shard they came from.
TEST_F(EvalSafety, ResumeRefusesResultsThatAreNotOfTheManifestsItems) {
    const std::string m = manifest(assessRows(4));
    script("SCORE", "60");
    // One worker, so that the file's order is the manifest's: line 3 is the second result.
    ASSERT_EQ(run({"--out", "all.jsonl", "-j", "1", m}).status, 0);
    ASSERT_EQ(run({"--out", "shard2.jsonl", "--shard", "2/2", m}).status, 0);
    const std::string all = readFile(hostPath("all.jsonl"));
    // The same lines, with another audio file at line 3.
    const std::string other = manifest({"Assess\titem0.wav\ts\t\tslt", "Assess\tother.wav\ts\t\tslt",
                                        "Assess\titem2.wav\ts\t\tslt", "Assess\titem3.wav\ts\t\tslt"},
                                       "other.tsv");
    const std::string one = manifest(assessRows(1), "one.tsv");
    writeFile(hostPath("twice.jsonl"), all + all.substr(0, all.find('\n') + 1));
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--out", "all.jsonl", "--resume", one},
         "is not in the manifest, whose line 3 holds no item; these results are not of this manifest"},
        {{"--out", "all.jsonl", "--resume", other},
         "all.jsonl:2: manifest line 3 (Assess \"item1.wav\", \"s\") does not match the manifest, whose line 3 is "
         "Assess \"other.wav\", \"s\"; these results are not of this manifest"},
        {{"--out", "shard2.jsonl", "--resume", "--shard", "1/2", m},
         "is not an item of shard 1/2; go on with each shard's own results file"},
        {{"--out", "twice.jsonl", "--resume", m}, "twice.jsonl:5: manifest line"},
    };
    const std::size_t logged = engineLog().size();
    for (const auto& c : cases) {
        // Relies on every case starting with --out and its file. A case with its arguments in
        // another order would check the wrong file.
        const std::string file = c.args[1];
        // Read afresh for each case, because the cases do not all use the same results file.
        const std::string before = readFile(hostPath(file));
        const ProcessResult r = run(c.args);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_TRUE(says(r, c.error)) << r.err;
        EXPECT_EQ(r.out, "") << "no summary of results that are not the manifest's";
        EXPECT_EQ(readFile(hostPath(file)), before);
    }
    EXPECT_EQ(engineLog().size(), logged) << "a refused run created an engine";
    // Its own results resume, with or without a shard.
    EXPECT_EQ(run({"--out", "all.jsonl", "--resume", m}).status, 0);
    EXPECT_EQ(run({"--out", "shard2.jsonl", "--resume", "--shard", "2/2", m}).status, 0);
}

TEST_F(EvalSafety, MergeCountsEachItemOnce) {
    const std::string m = manifest(assessRows(4));
    script("SCORE", "60");
    ASSERT_EQ(run({"--out", "all.jsonl", m}).status, 0);
    ASSERT_EQ(run({"--out", "s1.jsonl", "--shard", "1/2", m}).status, 0);
    ASSERT_EQ(run({"--out", "s2.jsonl", "--shard", "2/2", m}).status, 0);

    // The same results twice are one set of results.
    const ProcessResult same = run({"merge", "s1.jsonl", "s1.jsonl", "s2.jsonl"});
    EXPECT_EQ(same.status, 0) << same.err;
    // Six records are read, two from each argument; the second reading of s1.jsonl adds nothing,
    // which leaves 4.
    EXPECT_NE(same.out.find("Items: 4 (Assess 4, Recog 0)"), std::string::npos) << same.out;
    EXPECT_EQ(same.err, "vokt-eval: note: s1.jsonl: 2 results are the same as read before (from s1.jsonl), and "
                        "counted once\n");

    // Shards and the whole run answer each item twice.
    const ProcessResult both = run({"merge", "s1.jsonl", "s2.jsonl", "all.jsonl"});
    EXPECT_EQ(both.status, 2);
    EXPECT_EQ(both.out, "");
    // The two shards already cover every item, so the first record of all.jsonl clashes. That run
    // did not fix its number of workers, so which item comes first is not certain: the manifest
    // line is left out here, and below "at s" fits either shard's file.
    EXPECT_TRUE(says(both, "vokt-eval: all.jsonl:1: manifest line ")) << both.err;
    EXPECT_TRUE(says(both, " was found before, at s")) << both.err;
}

TEST_F(EvalSafety, AReportThatCannotBeWrittenIsFoundBeforeTheFirstItem) {
    const std::string m = manifest(assessRows(2));
    script("SCORE", "60");
    const ProcessResult run1 = run({"--out", "out.jsonl", "--report", path("no/such/folder/r.html"), m});
    EXPECT_EQ(run1.status, 2);
    EXPECT_TRUE(says(run1, "vokt-eval: cannot write the report \"" + path("no/such/folder/r.html") + "\": "))
        << run1.err;
    // Nothing has run before this in the test, so an empty log means that no engine was created at
    // all.
    EXPECT_EQ(engineLog().size(), 0u);
    EXPECT_FALSE(std::filesystem::exists(hostPath("out.jsonl")));

    // Now without a report, to give merge a results file to read. Merge must find the bad path
    // before it prints its summary, hence the empty output expected below.
    ASSERT_EQ(run({"--out", "out.jsonl", m}).status, 0);
    const ProcessResult merged = run({"merge", "--report", path("no/such/folder/r.html"), "out.jsonl"});
    EXPECT_EQ(merged.status, 2);
    EXPECT_EQ(merged.out, "");
    // A report path that can be written is not made until the end.
    const ProcessResult fine = run({"merge", "--report", "r.html", "out.jsonl"});
    EXPECT_EQ(fine.status, 0) << fine.err;
    // The closing tag shows that the report was written through to its end.
    EXPECT_NE(readFile(hostPath("r.html")).find("</html>"), std::string::npos);
}

TEST_F(EvalSafety, AnExpectedSentenceNoCandidateHoldsIsAManifestError) {
    file("list.txt", "The cat sat.\nA dog ran.\n");
    const std::string m = manifest({
        "Recog\ta.wav\tlist.txt\tThe cat sat.\tslt",
        "Recog\tb.wav\tlist.txt\tA dog ran\tslt",
        "Recog\tc.wav\tmissing.txt\tA dog ran\tslt",
    });
    const ProcessResult r = run({"--out", "out.jsonl", m});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "vokt-eval: " + m +
                         ":3: the expected sentence \"A dog ran\" is not in the candidate list \"list.txt\"; the "
                         "closest candidate is \"A dog ran.\" (line 2)\n");
    EXPECT_EQ(engineLog().size(), 0u);
    EXPECT_FALSE(std::filesystem::exists(hostPath("out.jsonl")));
}

// 16-bit mono PCM at 16 kHz whose header gives `declared` samples and whose
// file holds `held`.
std::string wave(std::uint32_t declared, std::uint32_t held) {
    const auto little32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF),
                           static_cast<char>(v >> 16 & 0xFF), static_cast<char>(v >> 24 & 0xFF)};
    };
    const std::string format =
        std::string("\x01\x00\x01\x00", 4) + little32(16000) + little32(32000) + std::string("\x02\x00\x10\x00", 4);
    return "RIFF" + little32(36 + 2 * declared) + "WAVEfmt " + little32(16) + format + "data" + little32(2 * declared) +
           std::string(2 * held, '\x01');
}

// A WAV file cut short in copying would be scored as the part left; the run
// is refused before it starts, naming the item and both lengths. A file that
// is whole, or whose header gives no length (as a program writing to a pipe
// leaves it), runs.
TEST_F(EvalSafety, AWaveFileCutShortIsAManifestError) {
    const struct {
        const char* name;
        std::string bytes;
        std::string error;  // empty: the run goes on
    } cases[] = {
        {"whole.wav", wave(8000, 8000), ""},
        {"streamed.wav", wave(0, 8000), ""},
        {"half.wav", wave(8000, 4000),
         ":3: the audio file \"half.wav\" holds fewer samples than its header says (4000 of 8000); it was cut short: "
         "copy or record it again\n"},
        {"headeronly.wav", wave(8000, 0),
         ":3: the audio file \"headeronly.wav\" holds fewer samples than its header says (0 of 8000); it was cut "
         "short: copy or record it again\n"},
    };
    for (const auto& c : cases) {
        // The manifest's audio files are made as stand-ins; these replace them.
        const std::string m =
            manifest({"Assess\tfine.wav\tHello\t\tslt", std::string("Assess\t") + c.name + "\tHello\t\tslt"});
        file("fine.wav", wave(100, 100));
        file(c.name, c.bytes);
        const ProcessResult r = run({"--out", "out.jsonl", "--force", m});
        if (c.error.empty()) {
            EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
            EXPECT_EQ(results().size(), 2u) << c.name;
        } else {
            EXPECT_EQ(r.status, 2) << c.name;
            EXPECT_EQ(r.err, "vokt-eval: " + m + c.error);
            EXPECT_FALSE(std::filesystem::exists(hostPath("out.jsonl"))) << c.name;
        }
        std::filesystem::remove(hostPath("out.jsonl"));
    }
}

// As Notepad saves them: a byte order mark, CR LF, a comment on top.
TEST_F(EvalSafety, AManifestAndAListWithAByteOrderMarkWork) {
    // A hex escape takes in every hex digit that follows it, so the text after \xBF must not start
    // with 0-9 or a-f. The h here and the # below are fine; another first letter may need a
    // literal of its own.
    file("list.txt", "\xEF\xBB\xBFhello\r\nworld\r\n");
    file("hello.wav", "RIFF");
    const std::string m = file("notepad.tsv", "\xEF\xBB\xBF# saved in Notepad\r\n"
                                              "operation\taudio\ttext\texpected\r\n"
                                              "Recog\thello.wav\tlist.txt\thello\r\n");
    // The engine answers with the sentence its audio file is named for, here "hello". A byte order
    // mark left on the first candidate, or a carriage return left on the expected sentence, would
    // spoil the match checked below.
    script("SENTENCE_FROM_WAVE", "1");
    const ProcessResult r = run({"--out", "out.jsonl", m});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<ResultLine> lines = results();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].line, 3);
    EXPECT_EQ(lines[0].field("matched"), "true") << lines[0].text;
}

TEST_F(EvalSafety, AManifestInAnotherEncodingOrWithBlanksForTabsIsRefused) {
    const std::string header = "operation\taudio\ttext\texpected\n";
    std::string wide = "\xFF\xFE";
    // In little-endian UTF-16 an ASCII character is its own byte followed by a zero byte. The
    // braces make a string of those two characters; parentheses would ask for c copies of the
    // zero.
    for (const char c : header + "Assess\ta.wav\ts\t\n") wide += std::string{c, '\0'};
    const struct {
        const char* name;
        // A std::string rather than a C string, since the UTF-16 text has zero bytes in it and
        // would otherwise end at the first.
        std::string bytes;
        // What follows the manifest's path in the message. A fault of the whole file has no line
        // number; the others start with the line, 1 for the header and 2 for the first item.
        std::string error;
    } cases[] = {
        {"wide.tsv", wide,
         ": the file is in UTF-16 (little-endian, by its byte order mark); save it as UTF-8 (with or without a byte "
         "order mark)\n"},
        {"blank-header.tsv", "operation audio text expected\nAssess a.wav s x\n",
         ":1: the header's columns are divided by blanks; the manifest's columns must be divided by tabs\n"},
        {"blank-line.tsv", header + "Assess  a.wav  s  x\n",
         ":2: the line has 1 fields, the header 4; the columns must be divided by tabs, and this line has blanks "
         "where a tab may belong\n"},
    };
    for (const auto& c : cases) {
        const std::string m = file(c.name, c.bytes);
        const ProcessResult r = run({m});
        EXPECT_EQ(r.status, 2) << c.name;
        EXPECT_EQ(r.err, "vokt-eval: " + m + c.error);
    }
    // Checked once for all three runs: each was refused before an engine was created.
    EXPECT_EQ(engineLog().size(), 0u);
}

}  // namespace
}  // namespace vokt::e2e
