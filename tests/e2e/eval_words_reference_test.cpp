// vokt-eval over the reference engine with its real model, as an operator
// runs it: each word's score in the results file, where the one word of a
// text that the speaker did not say scores low. Each back end that the
// model setting chooses is a case of its own.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include <vokt/eval/json_lines.h>
#include <vokt/reference/settings.h>
#include <vokt/test/process.h>
#include <vokt/test/scratch_folder.h>

#ifndef VOKT_TEST_EVAL
#error "VOKT_TEST_EVAL, VOKT_TEST_REGISTRY and VOKT_TEST_SPEECH come from the build"
#endif

namespace vokt::eval {
namespace {

struct BackEnd {
    const char* name;
    std::optional<std::string> model;  // VOKT_REFERENCE_MODEL; none: the default
};

void PrintTo(const BackEnd& b, std::ostream* os) { *os << b.name; }

const BackEnd kBackEnds[] = {{"CTC", std::nullopt}, {"PocketSphinx", reference::kPocketSphinxModel}};

// The words written as the text has them, in lower case, without the
// punctuation a word may carry.
std::string plain(const std::string& word) {
    std::string out;
    for (const char c : word)
        if (std::isalpha(static_cast<unsigned char>(c))) out += static_cast<char>(std::tolower(c));
    return out;
}

class EvalWordsReference : public testing::TestWithParam<BackEnd> {};

// shells.wav says "she sells sea shells by the sea shore"; the changed text
// has "house" for "shore".
TEST_P(EvalWordsReference, AChangedWordScoresBelowHalfAndTheWordsSaidAsWrittenAbove) {
    const test::ScratchFolder scratch;
    const std::string work = scratch.path().string();
    const std::string audio = std::string(VOKT_TEST_SPEECH) + "/shells.wav";
    std::ofstream(work + "/manifest.tsv")
        << "operation\taudio\ttext\texpected\n"
        << "Assess\t" << audio << "\tShe sells sea shells by the sea shore.\texact\n"
        << "Assess\t" << audio << "\tShe sells sea shells by the sea house.\tchanged\n";
    test::ProcessSpec spec;
    spec.argv = {VOKT_TEST_EVAL, "--out", work + "/out.jsonl", "-j", "1", work + "/manifest.tsv"};
    spec.environment["COMRT_REGISTRY"] = VOKT_TEST_REGISTRY;
    spec.environment[reference::kModelVariable] = GetParam().model;
    spec.captureDirectory = work;
    spec.timeout = std::chrono::minutes(10);
    const test::ProcessResult run = test::runProcess(spec);
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    EXPECT_NE(run.out.find("\nWords: given by the engine: 2 of 2 Assess items that ended ok carry words\n"),
              std::string::npos)
        << run.out;

    std::map<std::uint64_t, ItemRecord> byLine;
    std::ifstream results(work + "/out.jsonl", std::ios::binary);
    readJsonLines(
        results, [&byLine](ItemRecord&& record) { byLine[record.line] = std::move(record); },
        [](const RejectedLine& rejected) {
            ADD_FAILURE() << "line " << rejected.lineNumber << ": " << rejected.reason;
        });
    ASSERT_EQ(byLine.size(), 2u);
    const ItemRecord& exact = byLine.at(2);
    const ItemRecord& changed = byLine.at(3);
    ASSERT_EQ(exact.words.size(), 8u) << exact.wordsError;
    ASSERT_EQ(changed.words.size(), 8u) << changed.wordsError;
    std::ostringstream scores;
    for (std::size_t i = 0; i < 8; ++i)
        scores << exact.words[i].word << " " << exact.words[i].score << " / " << changed.words[i].word << " "
               << changed.words[i].score << " (" << wordKindName(changed.words[i].kind) << ")\n";
    EXPECT_EQ(plain(changed.words[7].word), "house") << scores.str();
    EXPECT_LT(changed.words[7].score, 50) << scores.str();
    EXPECT_NE(changed.words[7].kind, WordKind::Good) << scores.str();
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_GE(exact.words[i].score, 50) << "word " << i + 1 << "\n" << scores.str();
        EXPECT_LE(exact.words[i].start, exact.words[i].end);
    }
    EXPECT_LT(changed.words[7].score, exact.words[7].score) << scores.str();
}

INSTANTIATE_TEST_SUITE_P(Reference, EvalWordsReference, testing::ValuesIn(kBackEnds),
                         [](const testing::TestParamInfo<BackEnd>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vokt::eval
