#include "evaluation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <vokt/eval/json_lines.h>
#include <vokt/test/scratch_folder.h>

namespace vokt::eval {
namespace {

std::string readBytes(const std::string& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(std::filesystem::path(path), std::ios::binary) << bytes;
}

// The ends of an invocation that starts no worker: a merge, and a run that
// resumes with every item of its manifest done. Each sums up and writes its
// report; the results file gone on with is repaired all the same.
TEST(RunEvaluation, AnInvocationThatRunsNoItemEndsAsItsSummaryAndReportAllow) {
    const bool full = std::filesystem::exists("/dev/full");  // a report path that takes no bytes
    ItemRecord record;
    record.line = 2;
    record.audio = "a.wav";
    record.text = "some text";
    record.score = 70;
    const std::string line = formatJsonLine(record);
    const std::string unwritable = "vokt-eval: cannot write the report \"/dev/full\": the file cannot be written\n";
    struct Case {
        const char* label;
        std::vector<std::string> arguments;  // "#" for the scratch folder
        std::string results;                 // out.jsonl before
        int status;
        std::string err;
        std::string resultsAfter;
        bool needsFull;
    };
    const std::vector<Case> cases = {
        {"a merge", {"merge", "#/out.jsonl"}, line + "\n", 0, "", line + "\n", false},
        {"a merge whose report cannot be written",
         {"merge", "--report", "/dev/full", "#/out.jsonl"},
         line + "\n",
         3,
         unwritable,
         line + "\n",
         true},
        // The last line's end is added although no item is left to run.
        {"a resume with nothing left",
         {"--resume", "--out", "#/out.jsonl", "#/m.tsv"},
         line,
         0,
         "",
         line + "\n",
         false},
        {"a resume with nothing left whose report cannot be written",
         {"--resume", "--out", "#/out.jsonl", "--report", "/dev/full", "#/m.tsv"},
         line + "\n",
         3,
         unwritable,
         line + "\n",
         true},
    };
    for (const Case& c : cases) {
        if (c.needsFull && !full) continue;
        const test::ScratchFolder scratch;
        writeBytes(scratch / "m.tsv", "operation\taudio\ttext\texpected\nAssess\ta.wav\tsome text\t\n");
        writeBytes(scratch / "out.jsonl", c.results);
        std::vector<std::string> arguments = c.arguments;
        for (std::string& argument : arguments)
            if (argument[0] == '#') argument = scratch.path().string() + argument.substr(1);
        std::ostringstream out, err;
        const int status = runEvaluation(arguments, "vokt-eval", "/no/worker", EvalStreams{out, err, false, false});
        EXPECT_EQ(status, c.status) << c.label << "\n" << err.str();
        EXPECT_EQ(err.str(), c.err) << c.label;
        // The summary is printed before the report is written.
        EXPECT_NE(out.str().find("Items: 1 "), std::string::npos) << c.label << "\n" << out.str();
        EXPECT_EQ(readBytes(scratch / "out.jsonl"), c.resultsAfter) << c.label;
    }
}

}  // namespace
}  // namespace vokt::eval
