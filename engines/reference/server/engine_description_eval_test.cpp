// vokt-eval over the reference engine, run as an operator runs it: what the
// run names as its model, printed and in the report, with each back end
// that the model setting chooses, and with a model that cannot be loaded.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include <vokt/reference/settings.h>
#include <vokt/test/process.h>
#include <vokt/test/report_fact.h>
#include <vokt/test/scratch_folder.h>

#ifndef VOKT_TEST_EVAL
#error "VOKT_TEST_EVAL, VOKT_TEST_REGISTRY and VOKT_TEST_SPEECH come from the build"
#endif

namespace vokt::reference {
namespace {

const std::string kSpeech = VOKT_TEST_SPEECH;

struct EvalCase {
    const char* name;
    std::optional<std::string> model;  // VOKT_REFERENCE_MODEL; none: unset, the default
    const char* fact;                  // a regular expression of the whole "Model" fact
    const char* status;                // what each item ends as
};

void PrintTo(const EvalCase& c, std::ostream* os) { *os << c.name; }

const EvalCase kCases[] = {
    {"CTC", std::nullopt,
     R"(wav2vec2 CTC model facebook/wav2vec2-base-960h at commit [0-9a-f]{40} \(/[^()]+/snapshots/[0-9a-f]{40}\), int8)",
     "ok"},
    {"PocketSphinx", kPocketSphinxModel,
     R"(PocketSphinx en-us at /usr/share/pocketsphinx/model/en-us/en-us, )"
     R"(dictionary /usr/share/pocketsphinx/model/en-us/cmudict-en-us\.dict)",
     "ok"},
    // The run goes on, and its items fail as the description did.
    {"Unloadable", "/nonexistent/model",
     R"(not known: Describe failed with 0x80070003: the acoustic model folder &quot;/nonexistent/model&quot; .+)",
     "failed"},
};

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

using test::reportFact;

// A fact as the summary prints it: the report's text with its quotes (the
// one character of these facts that the page escapes) as they are.
std::string printedForm(std::string fact) {
    for (std::size_t at = 0; (at = fact.find("&quot;", at)) != std::string::npos;) fact.replace(at, 6, "\"");
    return fact;
}

class EvalModel : public testing::TestWithParam<EvalCase> {};

TEST_P(EvalModel, TheRunNamesTheModelThatTheWorkersLoaded) {
    const test::ScratchFolder scratch;
    const std::string work = scratch.path().string();
    std::ofstream(work + "/manifest.tsv")
        << "operation\taudio\ttext\texpected\n"
        << "Recog\t" << kSpeech << "/fox.wav\t" << kSpeech
        << "/candidates.txt\tThe quick brown fox jumps over the lazy dog.\n"
        << "Assess\t" << kSpeech << "/shells.wav\tShe sells sea shells by the sea shore.\texact\n";
    test::ProcessSpec spec;
    // Two workers, each describing the engine it made: they agree.
    spec.argv = {VOKT_TEST_EVAL,        "--out", work + "/out.jsonl", "-j", "2", "--report", work + "/report.html",
                 work + "/manifest.tsv"};
    spec.environment["COMRT_REGISTRY"] = VOKT_TEST_REGISTRY;
    spec.environment[kModelVariable] = GetParam().model;
    spec.captureDirectory = work;
    spec.timeout = std::chrono::minutes(10);
    const test::ProcessResult run = test::runProcess(spec);
    ASSERT_EQ(run.status, 0) << run.err << run.out;

    const std::string reported = reportFact(readAll(work + "/report.html"), "Model");
    EXPECT_TRUE(std::regex_match(reported, std::regex(GetParam().fact))) << reported;
    const std::string firstLine = run.out.substr(0, run.out.find('\n'));
    EXPECT_EQ(firstLine, "Model: " + printedForm(reported)) << run.out;

    std::ifstream results(work + "/out.jsonl");
    int lines = 0;
    for (std::string line; std::getline(results, line); ++lines)
        EXPECT_NE(line.find(std::string("\"status\":\"") + GetParam().status + "\""), std::string::npos) << line;
    EXPECT_EQ(lines, 2);
}

INSTANTIATE_TEST_SUITE_P(Reference, EvalModel, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<EvalCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vokt::reference
