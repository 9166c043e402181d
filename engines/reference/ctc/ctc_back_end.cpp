/*
 * Turns a sentence or a list of candidate lines into label spellings, runs the network over the
 * audio, and hands its emissions to the CTC scorer. Both entry points spell the text before the
 * network runs, so text that cannot be used throws an OperationError before that cost. Spelling
 * needs the model's vocabulary, so even the text checks load the model on first use; model and
 * labels are then kept for later calls. Results go back in the caller's terms: an index into the
 * lines given, or word scores with times in seconds.
 */
#include <vokt/reference/ctc/ctc_back_end.h>

#include <set>
#include <utility>

#include <vokt/reference/hub/model_locator.h>
#include <vokt/reference/operation_error.h>
#include <vokt/reference/sentence_words.h>
#include <vokt/reference/wav2vec2/wav2vec2_model.h>

namespace vokt::reference::ctc {
namespace {

// The shared tail of two messages. It starts with a verb because each caller puts the quoted word
// before it.
std::string unspellableAdvice() {
    return "holds a character that the acoustic model has no letter for; write it in Latin letters, and numbers as "
           "words";
}

// Changes ASCII capitals only, which is enough for text from Labels::text: its letters are single
// ASCII characters.
std::string lowerCase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The match is exact, so "INT8" or an empty setting throws too.
wav2vec2::Precision precisionOf(const std::string& setting) {
    if (setting == "fp32") return wav2vec2::Precision::Fp32;
    if (setting == "int8") return wav2vec2::Precision::Int8;
    throw OperationError(ErrorKind::ModelUnusable, "the setting " + std::string(kPrecisionVariable) + "=" +
                                                       reference::quoted(setting) +
                                                       " is neither \"int8\" nor \"fp32\"");
}

}  // namespace

CtcBackEnd::CtcBackEnd(Settings settings, ScoreScale scale) : settings_(std::move(settings)), scale_(scale) {}

CtcBackEnd::~CtcBackEnd() = default;

// Until the model has loaded this names the raw setting, afterwards the folder or commit that was
// really used.
std::string CtcBackEnd::description() const {
    if (!located_.empty()) return located_;
    return "wav2vec2 CTC model " + settings_.model;
}

const wav2vec2::Model& CtcBackEnd::model() {
    if (!model_) {
        const hub::LocatedModel found = hub::locate(settings_.model);
        wav2vec2::LoadOptions options;
        options.precision = precisionOf(settings_.precision);
        options.threads = settings_.threads;
        // If locating, the precision check or loading throws, model_ stays null and the next call
        // starts again from the beginning.
        model_ = wav2vec2::Model::load(found.folder.string(), options);
        located_ = found.repo.empty() ? "wav2vec2 CTC model at " + found.folder.string()
                                      : "wav2vec2 CTC model " + found.repo + " at commit " + found.commit + " (" +
                                            found.folder.string() + ")";
        // precisionOf has already refused other values, so whatever is not "int8" here is "fp32".
        located_ += settings_.precision == "int8" ? ", int8" : ", fp32";
    }
    return *model_;
}

const Labels& CtcBackEnd::labels() {
    if (!labels_) labels_ = std::make_unique<Labels>(model().labels(), model().blank());
    return *labels_;
}

// Gives one entry for each word, in sentenceWords' order, or throws at the first word that cannot
// be spelled.
Spelling CtcBackEnd::spelledSentence(std::string_view sentence) {
    const std::vector<std::string> words = sentenceWords(sentence);
    if (words.empty())
        throw OperationError(ErrorKind::EmptySentence,
                             "the sentence holds no word to assess; give the sentence that was read");
    Spelling spelling;
    for (const std::string& word : words) {
        std::optional<std::vector<int>> spelled = labels().spell(word);
        if (!spelled)
            throw OperationError(ErrorKind::UnknownWord,
                                 "the word " + reference::quoted(word) + " " + unspellableAdvice());
        spelling.push_back(std::move(*spelled));
    }
    return spelling;
}

// The spelling is dropped; only whether it throws matters.
void CtcBackEnd::checkSentence(std::string_view sentence) { spelledSentence(sentence); }

std::vector<CtcBackEnd::Option> CtcBackEnd::usableOptions(const std::vector<CandidateLine>& lines) {
    // Candidates that read the same once case and punctuation are gone are
    // one option, answered by the first of them.
    std::vector<Option> usable;
    std::set<std::string> seen;
    bool anyWords = false;
    std::string firstUnspellable;
    int firstUnspellableLine = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::string> words = sentenceWords(lines[i].text);
        // The word test comes first, so blank lines never enter the set. A line is marked as seen
        // before it is spelled, so a repeat of an unspellable line is skipped as well.
        if (words.empty() || !seen.insert(joinWords(words)).second) continue;
        anyWords = true;
        Spelling spelling;
        for (const std::string& word : words) {
            std::optional<std::vector<int>> spelled = labels().spell(word);
            if (!spelled) {
                // Only the first failure is kept, for the message used when no line at all can be
                // spelled.
                if (firstUnspellable.empty()) {
                    firstUnspellable = word;
                    firstUnspellableLine = lines[i].number;
                }
                // An empty spelling marks the line as unusable. Keeping the words spelled so far
                // would enter a shortened sentence as a candidate.
                spelling.clear();
                break;
            }
            spelling.push_back(std::move(*spelled));
        }
        if (!spelling.empty()) usable.push_back({i, std::move(spelling)});
    }
    if (!anyWords)
        throw OperationError(
            ErrorKind::NoCandidates,
            "the candidate list holds no sentence to choose from; write one candidate sentence per line");
    // Some line had words yet none was usable, so a word failed to spell and firstUnspellable is
    // set.
    if (usable.empty())
        throw OperationError(ErrorKind::UnknownWord, "the word " + reference::quoted(firstUnspellable) + " in line " +
                                                         std::to_string(firstUnspellableLine) +
                                                         " of the candidate list " + unspellableAdvice() +
                                                         "; no other line is a usable candidate");
    return usable;
}

void CtcBackEnd::checkCandidates(const std::vector<CandidateLine>& lines) { usableOptions(lines); }

std::size_t CtcBackEnd::recognise(const Audio& audio, const std::vector<CandidateLine>& lines) {
    const std::vector<Option> usable = usableOptions(lines);
    // With one option there is nothing to choose, so it is returned without running the network,
    // whatever the audio holds.
    if (usable.size() == 1) return usable.front().line;
    const Emissions emissions = model().logProbabilities(audio.samples);
    std::vector<Spelling> candidates;
    for (const Option& option : usable) candidates.push_back(option.spelling);
    return usable[ctc::recognise(emissions, labels(), candidates)].line;
}

Assessment CtcBackEnd::analyse(const Audio& audio, std::string_view sentence) {
    const Spelling spelling = spelledSentence(sentence);
    const Emissions emissions = model().logProbabilities(audio.samples);
    return ctc::assess(emissions, labels(), spelling, scale_);
}

// Joins three lists by word index: the scorer's results, the words as written and their spellings.
// The sentence is spelled again here because analyse returns only the assessment.
SentenceScore CtcBackEnd::assess(const Audio& audio, std::string_view sentence) {
    const Assessment assessment = analyse(audio, sentence);
    const std::vector<SentenceWord> written = writtenWords(sentence);
    const Spelling spelling = spelledSentence(sentence);
    SentenceScore score;
    // Taken from the scorer as it stands, so setting a Missing word to 0 below does not change it.
    score.score = assessment.score;
    for (std::size_t i = 0; i < assessment.words.size(); ++i) {
        const WordResult& result = assessment.words[i];
        WordScore word;
        word.word = i < written.size() ? written[i].written : std::string();
        word.score = result.accuracy;
        // A word with nothing heard but a good accuracy is not Missing; it keeps its score and its
        // times.
        if (result.unreached || (result.heard.empty() && result.accuracy < kGoodWordScore)) {
            word.kind = WordKind::Missing;
            word.score = 0;
        } else {
            word.kind = kindOfScore(result.accuracy);
            word.start = result.firstFrame * assessment.frameSeconds;
            // lastFrame is inclusive, hence the 1 added: frames 10 to 14 at 0.02 s run from 0.20 s
            // to 0.30 s.
            word.end = (result.lastFrame + 1) * assessment.frameSeconds;
        }
        // What was heard instead, for a word said otherwise: nothing when
        // the model heard the word's own letters, else its letters in lower
        // case, since the model hears no case. A word said well was heard as
        // written: the letters over its span may take in a neighbour's.
        if (word.kind == WordKind::Mispronounced &&
            (i >= spelling.size() || result.heard != labels().text(spelling[i])))
            word.heard = lowerCase(result.heard);
        score.words.push_back(std::move(word));
    }
    return score;
}

}  // namespace vokt::reference::ctc
