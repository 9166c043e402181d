// The reference engine on real learners' speech: a slice of speechocean762
// (speechocean762/README.md says what it is and where it comes from), read by
// children and adults whose first language is Mandarin. The readings go
// through vokt-eval as a corpus, so that each worker loads the model once,
// and every figure is the tester's own call through the runtime. Each test
// runs once for each acoustic back end, held to levels of its own.
//
// A learner's reading is not a synthetic voice's: some words are said
// poorly, and the model may fit a child's voice less well than an adult's. The
// limits are therefore the share of the fixture's cases that must hold, not
// every case, and each case that does not hold is named in the failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <vokt/reference/settings.h>
#include <vokt/test/process.h>
#include <vokt/test/scratch_folder.h>

#ifndef VOKT_E2E_SPEECHOCEAN762
#error "VOKT_E2E_SPEECHOCEAN762 names the folder of the real-speech fixture"
#endif

namespace vokt::reference::e2e {
namespace {

const std::string kFixture = VOKT_E2E_SPEECHOCEAN762;

// A back end, as an operator chooses it, and the levels it is held to here.
// Each test below says what each back end gives today.
struct BackEndCase {
    const char* name;
    std::optional<std::string> model;  // VOKT_REFERENCE_MODEL, or none for the default
    // Another sentence than the one read: the median score at most, and how
    // many readings may score it above 30.
    double unrelatedMedianAtMost;
    std::size_t unrelatedAbove30AtMost;
    // A word read as another: the median score of the readings as they
    // stand at least, and the shares of changes that must cost half a
    // word's share and that the reading must beat.
    double exactMedianAtLeast;
    double costlyShare;
    double beatenShare;
    // Recog among the sentence and its one-word variants: how many readings
    // it may miss, and those it must not (see that test).
    std::size_t missedAmongVariantsAtMost;
    std::set<std::string> recognisedAmongVariants;
    // Recog among twenty sentences: how many of the fixture's readings it may
    // miss.
    std::size_t missedAmongTwentyAtMost;
};

void PrintTo(const BackEndCase& c, std::ostream* os) { *os << c.name; }

const std::vector<BackEndCase> kBackEnds = {
    // name, model; another sentence's median and readings above 30; the
    // readings' median, the costly and the beaten shares; misses among the
    // variants and the readings it must answer there; misses among twenty.
    {"CTC", std::nullopt, 5, 3, 90, 0.85, 0.95, 2, {}, 1},
    {"PocketSphinx", kPocketSphinxModel, 5, 7, 85, 0.625, 0.84, 6, {"021700120", "060480005", "090340041"}, 1},
};

// One utterance of the fixture and the texts it is tried against (its
// cases.tsv line).
struct Reading {
    std::string id;
    int age = 0;                        // the speaker's
    std::string text;                   // what was read, as the corpus spells it
    std::string unrelated;              // another sentence of the fixture, sharing no word with it
    std::vector<std::string> variants;  // the text with one word replaced by another word of the corpus

    std::string audio() const { return kFixture + "/" + id + ".WAV"; }
    std::size_t words() const {
        std::istringstream in(text);
        return static_cast<std::size_t>(
            std::distance(std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()));
    }
};

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) out.push_back(field);
    return out;
}

// The fixture's tables. A fixture that is missing or cut short fails loudly:
// a test of the engine on real speech must never pass for want of speech.
std::vector<Reading> readings() {
    std::ifstream text(kFixture + "/text");
    std::ifstream cases(kFixture + "/cases.tsv");
    if (!text || !cases) {
        ADD_FAILURE() << "the real-speech fixture is missing: no text or cases.tsv in " << kFixture;
        return {};
    }
    std::vector<Reading> out;
    std::string line;
    std::getline(cases, line);  // the header
    while (std::getline(cases, line)) {
        const auto f = fields(line);
        if (f.size() != 7) {
            ADD_FAILURE() << kFixture << "/cases.tsv: expected 7 fields, not " << f.size() << ": " << line;
            return {};
        }
        out.push_back({f[0], std::stoi(f[1]), "", f[2], {f.begin() + 3, f.end()}});
    }
    std::size_t lines = 0;
    while (std::getline(text, line)) {
        const auto f = fields(line);
        if (f.empty()) continue;
        const auto reading = std::find_if(out.begin(), out.end(), [&](const Reading& r) { return r.id == f.front(); });
        if (f.size() != 2 || reading == out.end()) {
            ADD_FAILURE() << kFixture << "/text: no case for line " << line;
            return {};
        }
        reading->text = f[1];
        ++lines;
        if (!std::filesystem::is_regular_file(reading->audio())) {
            ADD_FAILURE() << "the fixture's recording " << reading->audio() << " is missing";
            return {};
        }
    }
    if (lines != out.size() || out.size() < 30) {
        ADD_FAILURE() << kFixture << " holds " << lines << " texts for " << out.size() << " cases; expected 30 or more";
        return {};
    }
    return out;
}

struct Item {
    std::string operation;
    std::string audio;
    std::string text;  // the sentence, or the candidate list
    std::string expected;
};

struct Outcome {
    double score = -1;
    bool matched = false;
};

// Runs the items through vokt-eval with two workers and gives each item's
// outcome, in the items' order. Every item must end ok.
std::vector<Outcome> evaluate(const BackEndCase& backEnd, const std::string& work, const std::vector<Item>& items) {
    {
        std::ofstream manifest(work + "/manifest.tsv");
        manifest << "operation\taudio\ttext\texpected\n";
        for (const Item& item : items)
            manifest << item.operation << '\t' << item.audio << '\t' << item.text << '\t' << item.expected << '\n';
    }
    test::ProcessSpec spec;
    spec.argv = {VOKT_E2E_EVAL, "--out", work + "/out.jsonl", "-j", "2", "--max-failed", "0", work + "/manifest.tsv"};
    spec.environment["COMRT_REGISTRY"] = VOKT_E2E_REGISTRY;
    spec.environment[kModelVariable] = backEnd.model;
    spec.input = test::Input::Closed;
    spec.captureDirectory = work;
    // A guard against a hang: decoding under a sanitizer is slow.
    spec.timeout = std::chrono::minutes(10);
    const test::ProcessResult run = test::runProcess(spec);
    EXPECT_EQ(run.status, 0) << run.err << run.out;

    std::vector<Outcome> outcomes(items.size());
    std::vector<bool> seen(items.size(), false);
    std::ifstream results(work + "/out.jsonl");
    const std::regex lineField("\"line\":([0-9]+)");
    const std::regex scoreField("\"score\":([0-9.eE+-]+)");
    for (std::string line; std::getline(results, line);) {
        std::smatch match;
        if (!std::regex_search(line, match, lineField)) {
            ADD_FAILURE() << "no manifest line in " << line;
            continue;
        }
        // Line 1 of the manifest is its header.
        const std::size_t index = std::stoul(match[1].str()) - 2;
        if (index >= items.size()) {
            ADD_FAILURE() << "no such item: " << line;
            continue;
        }
        EXPECT_NE(line.find("\"status\":\"ok\""), std::string::npos) << line;
        seen[index] = true;
        if (std::regex_search(line, match, scoreField)) outcomes[index].score = std::stod(match[1].str());
        outcomes[index].matched = line.find("\"matched\":true") != std::string::npos;
    }
    for (std::size_t i = 0; i < items.size(); ++i)
        EXPECT_TRUE(seen[i]) << "no result for " << items[i].operation << " " << items[i].audio << " " << items[i].text;
    return outcomes;
}

double median(std::vector<double> values) {
    if (values.empty()) return NAN;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// The fewest cases of `n` that make up `share` of them.
std::size_t atLeast(double share, std::size_t n) {
    return static_cast<std::size_t>(std::ceil(share * static_cast<double>(n) - 1e-9));
}

// A Recog of the reading `r` among `lines`, written as the list
// <work>/<id>.txt.
Item recogAmong(const std::string& work, const Reading& r, const std::vector<std::string>& lines) {
    const std::string list = work + "/" + r.id + ".txt";
    std::ofstream out(list);
    for (const std::string& line : lines) out << line << '\n';
    return {"Recog", r.audio(), list, r.text};
}

// How many of the readings Recog answered, their outcomes first in
// `outcomes`; those it did not are named in `missed`.
std::size_t recognised(const std::vector<Reading>& readings, const std::vector<Outcome>& outcomes,
                       std::string& missed) {
    std::size_t matched = 0;
    for (std::size_t i = 0; i < readings.size(); ++i) {
        if (outcomes[i].matched)
            ++matched;
        else
            missed += "\n  " + readings[i].id + " \"" + readings[i].text + "\"";
    }
    return matched;
}

class SpeechOcean762Fixture {
protected:
    void readFixture() {
        cases_ = readings();
        std::filesystem::create_directories(VOKT_E2E_WORK);
        scratch_ = std::make_unique<test::ScratchFolder>(VOKT_E2E_WORK);
    }
    std::string work() const { return scratch_->path().string(); }

    std::vector<Reading> cases_;
    std::unique_ptr<test::ScratchFolder> scratch_;
};

class SpeechOcean762E2E : public SpeechOcean762Fixture, public testing::TestWithParam<BackEndCase> {
protected:
    void SetUp() override {
        readFixture();
        ASSERT_FALSE(cases_.empty());
    }
};

std::string backEndName(const testing::TestParamInfo<BackEndCase>& info) { return info.param.name; }

// A learner who reads another line than the one asked for is told so. On
// these 32 readings PocketSphinx scores another sentence 0.8 in the median
// and above 30 in 5, the neural model 0.3 and 1; the limits leave
// PocketSphinx 4 points and 2 readings and the neural model 4.7 points and 2
// readings, so that a score lifted for everyone (20 + 0.8 x score, say)
// fails here.
TEST_P(SpeechOcean762E2E, AnotherSentenceScoresLow) {
    const BackEndCase& backEnd = GetParam();
    std::vector<Item> items;
    for (const Reading& r : cases_) items.push_back({"Assess", r.audio(), r.unrelated, "unrelated"});
    const auto outcomes = evaluate(backEnd, work(), items);
    std::vector<double> scores;
    std::string high;
    for (std::size_t i = 0; i < cases_.size(); ++i) {
        scores.push_back(outcomes[i].score);
        if (outcomes[i].score > 30)
            high += "\n  " + cases_[i].id + " against \"" + cases_[i].unrelated +
                    "\": " + std::to_string(outcomes[i].score);
    }
    const auto above30 =
        static_cast<std::size_t>(std::count_if(scores.begin(), scores.end(), [](double s) { return s > 30; }));
    EXPECT_LE(median(scores), backEnd.unrelatedMedianAtMost);
    EXPECT_LE(above30, backEnd.unrelatedAbove30AtMost) << "above 30:" << high;
}

// The fixture's speakers in two groups of voices.
struct Voices {
    const char* name;
    int youngest;
    int oldest;
};

void PrintTo(const Voices& v, std::ostream* os) { *os << v.name; }

class SpeechOcean762VoicesE2E : public SpeechOcean762Fixture,
                                public testing::TestWithParam<std::tuple<BackEndCase, Voices>> {
protected:
    void SetUp() override {
        readFixture();
        ASSERT_FALSE(cases_.empty());
    }
};

// A word of n read as another word costs at least half of its share, 50/n,
// and the sentence as read beats the changed one; the readings as they
// stand score a high median. Children and adults are held to this apart,
// since a wrong word must cost as much in a child's voice as in an adult's
// (and the two halves run side by side). Of each group's 64 changes
// PocketSphinx makes 46 and 45 cost half a share and beats 59 and 57, and its
// medians are 99.3 and 91.6; its limits (62.5 % and 84 % of changes, a median
// of 85) leave 5 and 3 changes of margin. (The bench's target for the cost is
// 85 % of changes, which PocketSphinx does not reach: 77 % on the corpus, 71 %
// here.) The neural model makes 58 and 61 cost half a share and beats 63 and
// 64, and its medians are 99.5 and 96.8; its limits, the bench's 85 % for the
// cost (55 changes), 95 % beaten (61) and a median of 90, leave it 3 and 6
// costly changes, 2 and 3 beaten ones and 6.8 points.
TEST_P(SpeechOcean762VoicesE2E, AWrongWordCostsHalfItsShare) {
    const auto& [backEnd, voices] = GetParam();
    cases_.erase(std::remove_if(cases_.begin(), cases_.end(),
                                [&](const Reading& r) { return r.age < voices.youngest || r.age > voices.oldest; }),
                 cases_.end());
    ASSERT_GE(cases_.size(), 10u) << "too few " << voices.name << " in the fixture";
    std::vector<Item> items;
    for (const Reading& r : cases_) {
        items.push_back({"Assess", r.audio(), r.text, "exact"});
        for (const std::string& variant : r.variants) items.push_back({"Assess", r.audio(), variant, "changed"});
    }
    const auto outcomes = evaluate(backEnd, work(), items);
    std::vector<double> exact;
    std::size_t changes = 0;
    std::size_t costly = 0;
    std::size_t beaten = 0;
    std::string cheap;
    std::string notBeaten;
    for (std::size_t i = 0, item = 0; i < cases_.size(); ++i) {
        const Reading& r = cases_[i];
        const double own = outcomes[item++].score;
        exact.push_back(own);
        const double halfShare = 50.0 / static_cast<double>(r.words());
        for (const std::string& variant : r.variants) {
            const double changed = outcomes[item++].score;
            ++changes;
            const std::string what =
                "\n  " + r.id + " \"" + variant + "\": " + std::to_string(changed) + " against " + std::to_string(own);
            if (own - changed >= halfShare)
                ++costly;
            else
                cheap += what + " (at least " + std::to_string(halfShare) + " less)";
            if (own > changed)
                ++beaten;
            else
                notBeaten += what;
        }
    }
    EXPECT_GE(median(exact), backEnd.exactMedianAtLeast);
    EXPECT_GE(costly, atLeast(backEnd.costlyShare, changes))
        << "of " << changes << ", costing less than half a share:" << cheap;
    EXPECT_GE(beaten, atLeast(backEnd.beatenShare, changes))
        << "of " << changes << ", scoring as high as the reading:" << notBeaten;
}

INSTANTIATE_TEST_SUITE_P(SpeechOcean762, SpeechOcean762VoicesE2E,
                         testing::Combine(testing::ValuesIn(kBackEnds),
                                          testing::Values(Voices{"Children", 0, 12}, Voices{"Adults", 13, 200})),
                         [](const testing::TestParamInfo<SpeechOcean762VoicesE2E::ParamType>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// Among the sentence as read and four sentences a word away from it, Recog
// answers the sentence as read: PocketSphinx does in 28 of the 32, and the
// limit leaves it 2 (the bench's target, 92 %, it does not reach: 88.7 and
// 90.0 % on the corpus's two halves); the neural model does in all 32, and
// its limit leaves it 2 as well. The sentence takes each place of the list
// in turn, so that a list's order cannot decide. For PocketSphinx three of
// the readings are those where its search alone takes a longer word for a
// short one that the reader slurs ("the" read as "neck" and as "blow", "put"
// as "awful"), and where the second look at the sentences one word apart,
// which prices squeezed phones, answers the reading; without it PocketSphinx
// answered 27. The neural model, which has no such second look, is held to
// the count alone.
TEST_P(SpeechOcean762E2E, RecogPicksTheSentenceAmongOneWordVariants) {
    const BackEndCase& backEnd = GetParam();
    std::vector<Item> items;
    for (std::size_t i = 0; i < cases_.size(); ++i) {
        const Reading& r = cases_[i];
        std::vector<std::string> lines = r.variants;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(i % (lines.size() + 1)), r.text);
        items.push_back(recogAmong(work(), r, lines));
    }
    const auto outcomes = evaluate(backEnd, work(), items);
    std::string missed;
    const std::size_t matched = recognised(cases_, outcomes, missed);
    EXPECT_GE(matched, cases_.size() - backEnd.missedAmongVariantsAtMost)
        << "of " << cases_.size() << ", not recognised:" << missed;
    std::size_t found = 0;
    for (std::size_t i = 0; i < cases_.size(); ++i) {
        if (!backEnd.recognisedAmongVariants.count(cases_[i].id)) continue;
        ++found;
        EXPECT_TRUE(outcomes[i].matched) << cases_[i].id << " \"" << cases_[i].text << "\" was not recognised";
    }
    EXPECT_EQ(found, backEnd.recognisedAmongVariants.size());
}

// Among 20 sentences of the corpus, Recog answers the sentence as read. Each
// reading's list is its text and the 19 texts that follow it in the
// fixture. One more reading, of a speaker not otherwise here, comes with the
// bench's list for it: its sentence trails "I AM NOT HAPPY WITH YOU RIGHT
// NOW" by more than 230 nats at some frame and still fits best by its end,
// and a search that pruned at that width answered the other sentence.
// Each back end answers all 33, and the limit on the fixture's 32 leaves it
// 1.
TEST_P(SpeechOcean762E2E, RecogPicksTheSentenceAmongTwenty) {
    const BackEndCase& backEnd = GetParam();
    constexpr std::size_t kCandidates = 20;
    ASSERT_GE(cases_.size(), kCandidates);
    std::vector<Item> items;
    for (std::size_t i = 0; i < cases_.size(); ++i) {
        std::vector<std::string> lines;
        for (std::size_t k = 0; k < kCandidates; ++k) lines.push_back(cases_[(i + k) % cases_.size()].text);
        // The sentence takes each place of the list in turn.
        std::rotate(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(i % kCandidates), lines.end());
        items.push_back(recogAmong(work(), cases_[i], lines));
    }
    items.push_back(
        {"Recog", kFixture + "/096240017.WAV", kFixture + "/096240017-among-20.txt", "I PUT MY HAND IN FRONT OF HER"});
    const auto outcomes = evaluate(backEnd, work(), items);
    std::string missed;
    const std::size_t matched = recognised(cases_, outcomes, missed);
    EXPECT_GE(matched, cases_.size() - backEnd.missedAmongTwentyAtMost)
        << "of " << cases_.size() << ", not recognised:" << missed;
    EXPECT_TRUE(outcomes.back().matched) << "the reading that trails for a stretch was not recognised";
}

INSTANTIATE_TEST_SUITE_P(SpeechOcean762, SpeechOcean762E2E, testing::ValuesIn(kBackEnds), backEndName);

}  // namespace
}  // namespace vokt::reference::e2e
