#include "results_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <vokt/eval/json_lines.h>
#include <vokt/test/scratch_folder.h>

#include "eval_error.h"
#include "evaluation.h"

namespace vokt::eval {
namespace {

ItemRecord record(std::uint64_t line, double score) {
    ItemRecord r;
    r.line = line;
    r.operation = Operation::Assess;
    r.audio = "a" + std::to_string(line) + ".wav";
    r.text = "some text";
    r.score = score;
    r.seconds = 0.5;
    return r;
}

std::string lineOf(const ItemRecord& r) { return formatJsonLine(r) + "\n"; }

// Two results an earlier run made, and the one the run at hand writes.
const std::string kFirst = lineOf(record(2, 70));
const std::string kSecond = lineOf(record(3, 80));
const std::string kNew = lineOf(record(4, 90));

// What the system says of a folder opened as a file to write.
#ifdef _WIN32
const char kFolderReason[] = "Permission denied";
#else
const char kFolderReason[] = "Is a directory";
#endif

// The file at `path`, or nullopt when there is no file (a folder included).
std::optional<std::string> bytesOf(const std::string& path) {
    if (!std::filesystem::is_regular_file(path)) return std::nullopt;
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(std::filesystem::path(path), std::ios::binary) << bytes;
}

using Use = ResultsFile::Use;

// What a run does with the file, step by step as runManifest takes them:
// reads what an earlier run left, checks, opens and writes one record.
struct Outcome {
    std::string records;               // the manifest lines read back, as "2 3"
    std::string rejected;              // the results file's lines said to be skipped, as "3"
    std::string said;                  // the EvalError's message, if one was raised
    int status = 0;                    // and its exit status
    std::optional<std::string> after;  // the file afterwards
};

Outcome runOn(const std::string& path, Use use) {
    Outcome outcome;
    ResultsFile results(path, use);
    try {
        const auto add = [](std::string& list, std::uint64_t line) {
            list += (list.empty() ? "" : " ") + std::to_string(line);
        };
        results.readEarlier([&](const ItemRecord& r) { add(outcome.records, r.line); },
                            [&](std::uint64_t lineNumber, const std::string& reason) {
                                EXPECT_FALSE(reason.empty());
                                add(outcome.rejected, lineNumber);
                            });
        const std::optional<std::string> before = bytesOf(path);
        const bool existed = std::filesystem::exists(path);
        try {
            results.check();
        } catch (const EvalError&) {
            EXPECT_EQ(bytesOf(path), before) << "the checks change nothing";
            EXPECT_EQ(std::filesystem::exists(path), existed) << "the checks change nothing";
            throw;
        }
        EXPECT_EQ(bytesOf(path), before) << "the checks change nothing";
        EXPECT_EQ(std::filesystem::exists(path), existed) << "the checks change nothing";
        results.open();
        results.write(record(4, 90));
    } catch (const EvalError& error) {
        outcome.said = error.what();
        outcome.status = error.exitStatus();
    }
    outcome.after = bytesOf(path);
    return outcome;
}

// Each state a results file can be found in, as each kind of run finds it:
// what the run reads back, what it says, and what the file holds after the
// run has written one record.
TEST(ResultsFile, EachStateOfTheFileAsEachRunFindsIt) {
    const std::string holds =
        "the results file \"#\" already holds results; give --resume to go on with them, or --force to replace them";
    const std::string cutOff = R"({"line":4,"operation":"Ass)";
    const std::string lastUnended = kSecond.substr(0, kSecond.size() - 1);
    struct Case {
        const char* state;
        std::function<void(const std::string& path)> make;  // how the file is left before the run
        const char* name;                                   // the results file's name in the scratch folder
        Use use;
        const char* records;
        const char* rejected;
        std::string said;                  // '#' for the path; empty: nothing is said
        std::optional<std::string> after;  // nullopt: no file
    };
    const auto none = [](const std::string&) {};
    const auto file = [](std::string bytes) { return [bytes](const std::string& path) { writeBytes(path, bytes); }; };
    const auto folder = [](const std::string& path) { std::filesystem::create_directory(path); };
    const std::string twice = kFirst + lineOf(record(3, 10)) + lineOf(record(2, 70));
    const std::string twiceSaid = "#:3: manifest line 2 (Assess \"a2.wav\", \"some text\") is in the results file a "
                                  "second time (first at line 1)";
    const std::string folderSaid = std::string("cannot write the results file \"#\": ") + kFolderReason;
    const std::vector<Case> cases = {
        {"absent", none, "out.jsonl", Use::New, "", "", "", kNew},
        {"absent", none, "out.jsonl", Use::Replace, "", "", "", kNew},
        {"absent", none, "out.jsonl", Use::Resume, "", "", "", kNew},
        {"empty", file(""), "out.jsonl", Use::New, "", "", "", kNew},
        {"empty", file(""), "out.jsonl", Use::Replace, "", "", "", kNew},
        {"empty", file(""), "out.jsonl", Use::Resume, "", "", "", kNew},
        {"complete lines", file(kFirst + kSecond), "out.jsonl", Use::New, "", "", holds, kFirst + kSecond},
        {"complete lines", file(kFirst + kSecond), "out.jsonl", Use::Replace, "", "", "", kNew},
        {"complete lines", file(kFirst + kSecond), "out.jsonl", Use::Resume, "2 3", "", "", kFirst + kSecond + kNew},
        {"CR LF line ends", file(kFirst.substr(0, kFirst.size() - 1) + "\r\n"), "out.jsonl", Use::Resume, "2", "", "",
         kFirst.substr(0, kFirst.size() - 1) + "\r\n" + kNew},
        {"a cut-off last line", file(kFirst + kSecond + cutOff), "out.jsonl", Use::New, "", "", holds,
         kFirst + kSecond + cutOff},
        {"a cut-off last line", file(kFirst + kSecond + cutOff), "out.jsonl", Use::Replace, "", "", "", kNew},
        // The line cut off is cut away, so that the record after it starts a line.
        {"a cut-off last line", file(kFirst + kSecond + cutOff), "out.jsonl", Use::Resume, "2 3", "3", "",
         kFirst + kSecond + kNew},
        {"a last line without its line end", file(kFirst + lastUnended), "out.jsonl", Use::New, "", "", holds,
         kFirst + lastUnended},
        {"a last line without its line end", file(kFirst + lastUnended), "out.jsonl", Use::Replace, "", "", "", kNew},
        // The record is kept and given its line end.
        {"a last line without its line end", file(kFirst + lastUnended), "out.jsonl", Use::Resume, "2 3", "", "",
         kFirst + kSecond + kNew},
        {"a rejected line in the middle", file(kFirst + "not json\n" + kSecond), "out.jsonl", Use::New, "", "", holds,
         kFirst + "not json\n" + kSecond},
        {"a rejected line in the middle", file(kFirst + "not json\n" + kSecond), "out.jsonl", Use::Replace, "", "", "",
         kNew},
        // Only the end of the file is repaired: a line in the middle is said and left.
        {"a rejected line in the middle", file(kFirst + "not json\n" + kSecond), "out.jsonl", Use::Resume, "2 3", "2",
         "", kFirst + "not json\n" + kSecond + kNew},
        {"one manifest line twice", file(twice), "out.jsonl", Use::New, "", "", holds, twice},
        {"one manifest line twice", file(twice), "out.jsonl", Use::Replace, "", "", "", kNew},
        {"one manifest line twice", file(twice), "out.jsonl", Use::Resume, "2 3", "", twiceSaid, twice},
        {"a folder", folder, "out.jsonl", Use::New, "", "", folderSaid, std::nullopt},
        {"a folder", folder, "out.jsonl", Use::Replace, "", "", folderSaid, std::nullopt},
        {"a folder", folder, "out.jsonl", Use::Resume, "", "", "cannot read the results file \"#\"", std::nullopt},
        {"in a folder that is not there", none, "none/out.jsonl", Use::New, "", "",
         "cannot write the results file \"#\": No such file or directory", std::nullopt},
        {"in a folder that is not there", none, "none/out.jsonl", Use::Replace, "", "",
         "cannot write the results file \"#\": No such file or directory", std::nullopt},
        {"in a folder that is not there", none, "none/out.jsonl", Use::Resume, "", "",
         "cannot write the results file \"#\": No such file or directory", std::nullopt},
    };
    const char* uses[] = {"a new run", "--force", "--resume"};
    for (const Case& c : cases) {
        const std::string label = std::string(c.state) + ", " + uses[static_cast<int>(c.use)];
        const test::ScratchFolder scratch;
        const std::string path = scratch / c.name;
        c.make(path);
        const Outcome outcome = runOn(path, c.use);
        EXPECT_EQ(outcome.records, c.records) << label;
        EXPECT_EQ(outcome.rejected, c.rejected) << label;
        std::string said = c.said;
        if (const std::size_t at = said.find('#'); at != std::string::npos) said.replace(at, 1, path);
        EXPECT_EQ(outcome.said, said) << label;
        EXPECT_EQ(outcome.status, said.empty() ? 0 : kExitCannotRun) << label;
        EXPECT_EQ(outcome.after, c.after) << label;
    }
}

// A run that keeps no results file has nothing to read, check or write.
TEST(ResultsFile, WithoutAPathEveryStepIsNothing) {
    for (const Use use : {Use::New, Use::Replace, Use::Resume}) {
        const Outcome outcome = runOn("", use);
        EXPECT_TRUE(outcome.records.empty());
        EXPECT_EQ(outcome.said, "");
    }
}

// A write that fails is an EvalError of vokt-eval's own (kExitInternal): the
// file was found writable before the run.
TEST(ResultsFile, AWriteThatFailsSaysWhy) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no device that is always full here";
    ResultsFile results("/dev/full", Use::Replace);
    results.check();
    results.open();
    try {
        results.write(record(2, 70));
        ADD_FAILURE() << "the write went through";
    } catch (const EvalError& error) {
        EXPECT_STREQ(error.what(), "cannot write the results file \"/dev/full\": No space left on device");
        EXPECT_EQ(error.exitStatus(), kExitInternal);
    }
}

// A folder the run may not write in, as a user without root finds it.
TEST(ResultsFile, AFolderThatCannotBeWrittenInIsRefusedByEveryRun) {
    const test::ScratchFolder scratch;
    const std::string locked = scratch / "locked";
    std::filesystem::create_directory(locked);
    std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const std::string path = locked + "/out.jsonl";
    std::FILE* probe = std::fopen(path.c_str(), "ab");
    const bool bypassed = probe != nullptr;
    if (bypassed) {
        std::fclose(probe);
        std::filesystem::remove(path);
    }
    if (bypassed) {
        std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
        GTEST_SKIP() << "this user writes where permissions say no one may";
    }
    for (const Use use : {Use::New, Use::Replace, Use::Resume}) {
        const Outcome outcome = runOn(path, use);
        EXPECT_EQ(outcome.said, "cannot write the results file \"" + path + "\": Permission denied");
        EXPECT_EQ(outcome.status, kExitCannotRun);
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
}

// The record a line holds names the result a message is about; a line that
// holds none, or a line past the end, names nothing.
TEST(ResultsFile, RecordAtReadsTheOneLineNamed) {
    const test::ScratchFolder scratch;
    const std::string path = scratch / "out.jsonl";
    writeBytes(path, kFirst + "not json\n" + kSecond.substr(0, kSecond.size() - 1) + "\r\n");
    const ResultsFile results(path, Use::Resume);
    const struct {
        std::uint64_t line;
        std::optional<std::uint64_t> manifestLine;
    } cases[] = {{1, 2}, {2, std::nullopt}, {3, 3}, {4, std::nullopt}};
    for (const auto& c : cases) {
        const std::optional<ItemRecord> r = results.recordAt(c.line);
        EXPECT_EQ(r ? std::optional<std::uint64_t>(r->line) : std::nullopt, c.manifestLine) << "line " << c.line;
    }
}

}  // namespace
}  // namespace vokt::eval
