/*
 * Builds item records for the tests without running an engine. Two small builders make one
 * successful record each, and another turns such a record into a failed, timed out or crashed one;
 * the runs are put together from these. The larger runs draw on a generator with a fixed start, so
 * the same item count gives the same records, and the variant with words reworks the records of
 * the plain one.
 */
#include "results_fixture.h"

#include <cmath>
#include <cstdint>
#include <sstream>

namespace vokt::eval::test {

ItemRecord assess(std::uint64_t line, const char* voice, const char* condition, const char* label, double score,
                  double seconds) {
    ItemRecord r;
    r.line = line;
    r.operation = Operation::Assess;
    r.audio = "wav/" + std::string(voice) + "-" + std::to_string(line) + ".wav";
    r.text = "The birch canoe slid on the smooth planks";
    r.expected = label;
    r.tags = {{"voice", voice}, {"condition", condition}};
    r.status = Status::Ok;
    r.score = score;
    r.seconds = seconds;
    return r;
}

ItemRecord recog(std::uint64_t line, const char* voice, const char* condition, const char* expected,
                 const char* sentence, double seconds) {
    ItemRecord r;
    r.line = line;
    r.operation = Operation::Recog;
    r.audio = "wav/" + std::string(voice) + "-" + std::to_string(line) + ".wav";
    r.text = "colours.txt";
    r.expected = expected;
    r.tags = {{"voice", voice}, {"condition", condition}};
    r.status = Status::Ok;
    r.sentence = sentence;
    // judgeRecognition is given nothing but the record, so the expected text, the status and the
    // sentence have to be in place before it.
    judgeRecognition(r);
    r.seconds = seconds;
    return r;
}

// Works on its own copy and takes out what only a successful item has: score, sentence and match.
// The line, tags, label and seconds stay, so the item still counts in its groups and keeps its
// call time.
ItemRecord unsuccessful(ItemRecord record, Status status, const char* description, std::uint32_t hresult) {
    record.status = status;
    record.score = 0;
    record.sentence.clear();
    record.matched = false;
    record.description = description;
    record.hresult = hresult;
    return record;
}

std::vector<ItemRecord> sampleRun() {
    return {
        assess(2, "slt", "clean", "exact", 91, 0.42),
        assess(3, "slt", "noisy", "exact", 78.5, 0.51),
        assess(4, "awb", "clean", "exact", 85, 0.47),
        assess(5, "awb", "noisy", "exact", 70, 0.55),
        assess(6, "slt", "clean", "changed", 40, 0.44),
        assess(7, "awb", "clean", "changed", 31.5, 0.49),
        unsuccessful(assess(8, "awb", "noisy", "changed", 0, 0.02), Status::Failed, "The file is not a wave file",
                     0x80070057u),
        recog(9, "slt", "clean", "red", "red", 0.61),
        recog(10, "slt", "noisy", "green", "green", 0.66),
        recog(11, "awb", "noisy", "blue", "yellow", 0.72),
        unsuccessful(recog(12, "awb", "clean", "red", "", 0.3), Status::Crashed, "worker ended by signal 11 (SIGSEGV)"),
        unsuccessful(assess(13, "slt", "noisy", "changed", 0, 120), Status::Timeout, "no answer within 120 s"),
    };
}

namespace {

// A fixed linear congruential sequence, so the run does not depend on the
// standard library's distributions.
class Sequence {
public:
    double uniform() {
        // Unsigned arithmetic wraps at 64 bits, which is the modulus of the sequence.
        state_ = state_ * 6364136223846793005u + 1442695040888963407u;
        // The shift leaves the upper 53 bits, as many as a double holds exactly, and the divisor
        // is 2 to the 53rd, so the result is at least 0 and always below 1.
        return static_cast<double>(state_ >> 11) / 9007199254740992.0;
    }
    // Roughly normal: the sum of four uniforms, centred and scaled.
    double normal() { return (uniform() + uniform() + uniform() + uniform() - 2) * 1.7320508; }

private:
    std::uint64_t state_ = 20261218;
};

}  // namespace

std::vector<ItemRecord> largerRun(std::size_t items) {
    static const char* const kVoices[] = {"slt", "awb", "rms", "kal"};
    static const char* const kConditions[] = {"clean", "noisy", "fast"};
    static const char* const kColours[] = {"red", "green", "blue", "yellow", "purple"};
    Sequence random;
    std::vector<ItemRecord> records;
    for (std::size_t i = 0; i < items; ++i) {
        // Lines start at 2, as in the small run.
        const std::uint64_t line = i + 2;
        // Items come in threes: an exact and a changed text read against one
        // recording, then a Recog item, all by one voice in one condition.
        const char* voice = kVoices[i / 3 % 4];
        // Four voices and three conditions have no common factor, so twelve groups of three items,
        // 36 in all, meet every pairing of voice and condition once.
        const char* condition = kConditions[i / 3 % 3];
        // The exponential of a normal value gives the long tail: the median is 0.25 s, and two
        // deviations up is about 0.61 s. Only "noisy" starts with n, and it adds 0.1 s.
        const double seconds = 0.25 * std::exp(0.45 * random.normal()) + (condition[0] == 'n' ? 0.1 : 0);
        ItemRecord r;
        if (i % 3 == 2) {
            const char* expected = kColours[i / 3 % 5];
            const bool right = random.uniform() < (condition[0] == 'n' ? 0.8 : 0.95);
            // A wrong answer is the next colour in the list, which can never be the expected one.
            r = recog(line, voice, condition, expected, right ? expected : kColours[(i / 3 + 1) % 5], seconds);
        } else {
            const bool exact = i % 3 == 0;
            // An exact text by kal in noise centres on 78 - 6 - 8 = 64, a changed one on 42 - 14 =
            // 28.
            double score = (exact ? 78 : 42) + (voice[0] == 'k' ? -6 : 0) + (condition[0] == 'n' ? -8 : 0) +
                           random.normal() * (exact ? 7 : 11);
            // Held to 0 to 100 and rounded to one decimal: 63.27 becomes 63.3.
            score = std::round(std::fmin(100, std::fmax(0, score)) * 10) / 10;
            r = assess(line, voice, condition, exact ? "exact" : "changed", score, seconds);
            if (!exact) {
                // The changed text is read against the recording of the
                // exact one just before it.
                r.audio = "wav/" + std::string(voice) + "-" + std::to_string(line - 1) + ".wav";
                r.text = "The birch canoe slid on the rough planks";
            }
        }
        // The random draws for the item are done by now, so marking it unsuccessful does not shift
        // the values of later items. Where two of these conditions meet in one item, the later one
        // decides its status.
        if (i % 97 == 40) r = unsuccessful(r, Status::Failed, "The audio file could not be opened", 0x80070002u);
        if (i % 211 == 100) {
            r = unsuccessful(r, Status::Timeout, "no answer within 30 s");
            // The builder keeps the drawn call time, which would not agree with a timeout after 30
            // s.
            r.seconds = 30;
        }
        if (i % 263 == 150) r = unsuccessful(r, Status::Crashed, "worker ended by signal 11 (SIGSEGV)");
        records.push_back(std::move(r));
    }
    return records;
}

ItemRecord withWords(ItemRecord record, const std::vector<double>& scores, const char* heard) {
    std::istringstream text(record.text);
    std::size_t i = 0;
    double start = 0;
    // Splits at white space only, so punctuation stays on the word, as in "sell.".
    for (std::string word; text >> word; ++i) {
        WordRecord w;
        w.word = word;
        // Words beyond the end of the given scores get 80, so a test need list only the first few.
        w.score = i < scores.size() ? scores[i] : 80;
        if (w.score < 0) {
            w.kind = WordKind::Missing;
            w.score = 0;
        } else if (w.score < 30) {
            w.kind = WordKind::Mispronounced;
        }
        w.start = start;
        // A missing word takes no time: it starts and ends where the word before it ended.
        w.end = w.kind == WordKind::Missing ? start : start + 0.3;
        start = w.end;
        record.words.push_back(std::move(w));
    }
    // Looked for only once all words are in, as a pointer taken during the loop could be left
    // dangling when the vector grows. On a tie the first word is kept.
    WordRecord* lowest = nullptr;
    for (WordRecord& w : record.words)
        if (w.kind == WordKind::Mispronounced && (!lowest || w.score < lowest->score)) lowest = &w;
    if (lowest) lowest->heard = heard;
    return record;
}

std::vector<ItemRecord> largerRunWithWords(std::size_t items) {
    std::vector<ItemRecord> records = largerRun(items);
    Sequence random;
    for (ItemRecord& r : records) {
        if (r.operation != Operation::Assess || r.status != Status::Ok) continue;
        const bool changed = r.expected == "changed";
        if (changed && r.line % 5 == 0) {
            r.expected = "unrelated";
            r.text = "A large size in stockings is hard to sell.";
            r.score = std::round(r.score * 0.4 * 10) / 10;
        }
        std::vector<double> scores;
        std::istringstream text(r.text);
        for (std::string word; text >> word;) {
            double score = r.score + random.normal() * 12;
            // Between 2 and 12, always below the 30 that withWords takes as mispronounced.
            if (word == "rough") score = 2 + random.uniform() * 10;
            const bool missing = r.expected == "unrelated" && random.uniform() < 0.2;
            // Clamping at 0 leaves -1 as the only negative score, so no low score is mistaken for
            // a missing word.
            scores.push_back(missing ? -1 : std::round(std::fmin(100, std::fmax(0, score))));
        }
        // The flag was taken before the label could turn into "unrelated", so the label is asked
        // again: only a text still "changed" has a word heard as "smooth".
        r = withWords(std::move(r), scores, changed && r.expected == "changed" ? "smooth" : "");
    }
    return records;
}

}  // namespace vokt::eval::test
