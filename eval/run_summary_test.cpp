/*
 * Checks the "Model" and "Words" facts of a RunSummary, which is fed literal answers and records,
 * so no engine and no worker takes part. Each case prints the summary to a string and writes the
 * HTML report to a scratch folder, then expects the same fact in both. The printed text is held to
 * its order as well: the model first, then the words, then the items. The report is read back
 * through one helper that picks a fact out of the page by its markup.
 */
#include "run_summary.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include <vokt/test/scratch_folder.h>

namespace vokt::eval {
namespace {

ModelDescription described(const std::string& text) { return {ModelAnswer::Described, text}; }
ModelDescription failed(const std::string& why) { return {ModelAnswer::Failed, why}; }
// The default value stands for an engine without the description interface; describeModel returns
// the same value when the interface is not there.
const ModelDescription kNotOffered{};

// The value of a fact at the head of the report, as the page writes it.
std::string reportFact(const std::string& html, const std::string& name) {
    // The tags are matched literally, so a change of the page's markup makes each lookup here
    // miss.
    const std::string open = "<dt>" + name + "</dt><dd>";
    const auto at = html.find(open);
    // A missing fact gives a marker text, not an empty string, so a test can expect the absence
    // itself, as the merge test does.
    if (at == std::string::npos) return "(no fact " + name + ")";
    const auto start = at + open.size();
    // Without a closing tag, the length overflows to a very large number and substr cuts it at the
    // end of the page: the comparison then fails and shows the rest of the page.
    return html.substr(start, html.find("</dd>", start) - start);
}

// The run's "Model" is the first worker's answer, each answer counted once;
// workers that answer otherwise are named, so that a run whose results come
// from two models says so.
TEST(RunSummaryModel, IsTheFirstWorkersAnswerAndSaysWhenWorkersDisagree) {
    // The last row has four answers but three different ones. The repeated "m at commit 1" is not
    // listed again, and the others follow in the order they first came, the engine without the
    // interface among them.
    const struct {
        const char* label;
        std::vector<ModelDescription> answers;  // in the order the workers said hello
        std::string fact;
    } cases[] = {
        {"no worker", {}, "not loaded: this run made no engine call"},
        {"an engine without the interface", {kNotOffered, kNotOffered}, "not described by the engine"},
        {"described alike", {described("m at commit 1"), described("m at commit 1")}, "m at commit 1"},
        {"a failure",
         {failed("Describe failed with 0x80004005: no model")},
         "not known: Describe failed with 0x80004005: no model"},
        {"workers that disagree",
         {described("m at commit 1"), described("m at commit 2"), described("m at commit 1"), kNotOffered},
         "m at commit 1 (the first worker's; the workers disagree, others said: m at commit 2; not described by the "
         "engine)"},
    };
    const test::ScratchFolder scratch;
    for (const auto& c : cases) {
        Options options;
        options.inputs = {"manifest.tsv"};
        RunSummary summary(options);
        for (const ModelDescription& answer : c.answers) summary.setEngineModel(answer);
        std::ostringstream printed;
        summary.print(printed);
        // rfind with position 0 can match only at the very start, so this tests a prefix. It pins
        // the order of the lines, and the words fact is the bare count because no worker gave an
        // answer about words and no record was added.
        EXPECT_EQ(printed.str().rfind("Model: " + c.fact + "\nWords: no Assess item ended ok\n\nItems: 0 ", 0), 0u)
            << c.label << "\n"
            << printed.str();
        // The assertion ends the test when the report cannot be written, so the lines below do not
        // read a file that is not there.
        ASSERT_NO_THROW(summary.writeReport(scratch / "report.html"));
        std::ifstream in(scratch / "report.html", std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as the
        // declaration of a function.
        const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string reported = c.fact;
        // The page writes an apostrophe as an entity, so "worker's" is expected as "worker&#39;s".
        // The search goes on from the replacement, which holds no apostrophe itself, so the loop
        // ends. Other characters are left as they are.
        for (std::size_t at = 0; (at = reported.find('\'', at)) != std::string::npos;) reported.replace(at, 1, "&#39;");
        EXPECT_EQ(reportFact(html, "Model"), reported) << c.label;
    }
}

// A merge knows the results files only: no model, printed or reported.
TEST(RunSummaryModel, AMergeNamesNone) {
    Options options;
    options.merge = true;
    options.inputs = {"a.jsonl"};
    RunSummary summary(options);
    std::ostringstream printed;
    summary.print(printed);
    // With no model line, the words are the first thing a merge prints.
    EXPECT_EQ(printed.str().rfind("Words: no Assess item ended ok\n\nItems: 0 ", 0), 0u) << printed.str();
    const test::ScratchFolder scratch;
    ASSERT_NO_THROW(summary.writeReport(scratch / "report.html"));
    std::ifstream in(scratch / "report.html", std::ios::binary);
    const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(reportFact(html, "Model"), "(no fact Model)");
    // Finding this fact shows that the lookup still fits the page, so that the missing "Model"
    // above is a real absence.
    EXPECT_EQ(reportFact(html, "Engine"), "not recorded in results files");
}

// The operation stays at the record's default, which the cases below count as Assess; a Recog item
// has to set it afterwards.
ItemRecord assessed(Status status, std::vector<WordRecord> words, std::string wordsError = {}) {
    ItemRecord record;
    record.line = 2;
    record.status = status;
    record.score = 50;
    record.words = std::move(words);
    record.wordsError = std::move(wordsError);
    return record;
}

// "Words" says whether the engine gives word scores, as the workers found
// out, and how many Assess items carry them; a merge, which has no engine,
// says the count alone. An engine without them is a normal engine.
TEST(RunSummaryWords, SaysWhetherTheEngineGivesThemAndHowManyItemsCarryThem) {
    const WordScoresOffer notOffered{};
    const WordScoresOffer offered{WordScoresAnswer::Offered, ""};
    const WordScoresOffer failing{WordScoresAnswer::Failed, "QueryInterface for IWordScores failed with 0x80004005"};
    const std::vector<WordRecord> two = {{"Hello", 87.5, 0.1, 0.4, WordKind::Good, ""},
                                         {"world", 20, 0.5, 0.9, WordKind::Mispronounced, "ward"}};
    // This item ended ok and has no words, but must not enter the count, since Recog items have
    // none to give.
    ItemRecord recog = assessed(Status::Ok, {});
    recog.operation = Operation::Recog;
    // Of these five records three are Assess items that ended ok: two carry words and one has a
    // wordsError. The failed item and the Recog item drop out, which gives "2 of 3" and "1 has
    // none".
    const std::vector<ItemRecord> mixed = {assessed(Status::Ok, two), assessed(Status::Ok, two),
                                           assessed(Status::Ok, {}, "word 2's score 140 is outside 0 to 100"),
                                           assessed(Status::Failed, {}), recog};
    // The first row has an item that ended ok, yet expects no count: the count follows only when
    // the first worker's engine offers word scores, or when there is no answer at all, as in the
    // merge.
    const struct {
        const char* label;
        bool merge;
        std::vector<WordScoresOffer> answers;
        std::vector<ItemRecord> records;
        std::string fact;
    } cases[] = {
        {"an engine without them",
         false,
         {notOffered, notOffered},
         {assessed(Status::Ok, {})},
         "no word scores (the engine does not offer them)"},
        {"an engine that gives them",
         false,
         {offered, offered},
         mixed,
         "given by the engine: 2 of 3 Assess items that ended ok carry words, 1 has none because the engine's were "
         "faulty"},
        {"no Assess item ok",
         false,
         {offered},
         {assessed(Status::Failed, {})},
         "given by the engine: no Assess item ended ok"},
        {"a failure", false, {failing}, {}, "not known: QueryInterface for IWordScores failed with 0x80004005"},
        {"workers that disagree",
         false,
         {offered, notOffered, offered},
         {assessed(Status::Ok, two)},
         "given by the engine: 1 of 1 Assess items that ended ok carry words (the first worker's; the workers "
         "disagree, others said: no word scores (the engine does not offer them))"},
        {"a merge",
         true,
         {},
         mixed,
         "2 of 3 Assess items that ended ok carry words, 1 has none because the engine's were faulty"},
    };
    const test::ScratchFolder scratch;
    for (const auto& c : cases) {
        Options options;
        options.merge = c.merge;
        options.inputs = {c.merge ? "a.jsonl" : "manifest.tsv"};
        RunSummary summary(options);
        for (const WordScoresOffer& answer : c.answers) summary.setEngineWords(answer);
        for (const ItemRecord& record : c.records) summary.add(record);
        std::ostringstream printed;
        summary.print(printed);
        const std::string line = "Words: " + c.fact + "\n\n";
        // A run must have the line after another one, hence the leading line break; a merge is
        // tested without it. The two line breaks at the end of `line` make sure that the fact
        // stops there, so an unexpected addition such as "(the first worker's; ..." fails.
        EXPECT_NE(printed.str().find(c.merge ? line : "\n" + line), std::string::npos) << c.label << "\n"
                                                                                       << printed.str();
        if (c.merge) {
            EXPECT_EQ(printed.str().rfind(line, 0), 0u) << "a merge's first line";
        }
        ASSERT_NO_THROW(summary.writeReport(scratch / "report.html"));
        std::ifstream in(scratch / "report.html", std::ios::binary);
        const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string reported = c.fact;
        for (std::size_t at = 0; (at = reported.find('\'', at)) != std::string::npos;) reported.replace(at, 1, "&#39;");
        EXPECT_EQ(reportFact(html, "Words"), reported) << c.label;
    }
}

}  // namespace
}  // namespace vokt::eval
