#include <vokt/reference/pocketsphinx/pocketsphinx_back_end.h>

#include <algorithm>
#include <utility>

#include <vokt/reference/operation_error.h>
#include <vokt/reference/pocketsphinx/alignment_fit.h>
#include <vokt/reference/sentence_words.h>
#include <vokt/reference/speech_activity.h>

#include "letter_to_sound.h"
#include "pronunciation_dictionary.h"
#include "word_results.h"

namespace vokt::reference::pocketsphinx {
namespace {

std::string unknownWordAdvice(const std::string& dictionary) {
    return "is not in the pronunciation dictionary " + quoted(dictionary) +
           " and English spelling rules cannot read it; write it in Latin letters, or add the word to the dictionary";
}

// The phone loop's names for silence and noise; its other phones, spoken
// noise among them, are speech.
bool isSilentPhone(const std::string& phone) { return phone == "SIL" || phone == "<sil>" || phone == "+NSN+"; }

// A long text aligned window by window: each search holds a window of
// words and only the frames that they can take, so that its cost follows
// the window rather than the whole text (the decoder's grammar search does
// some work for every state of its grammar in every frame). A window's
// frames hold at least kWindowSpeechMargin times the speech that its words
// take at the reading's own pace, counted in the phone loop's speech frames
// so that pauses of any length fit; of its words, the first half is kept,
// where the alignment no longer depends on where the window ends, and the
// next window starts at the end of the last word kept. None when a window
// finds no path, so that the whole text is aligned at once instead.
constexpr double kWindowSpeechMargin = 1.5;

std::optional<Decoding> alignInWindows(Decoder& decoder, const SenoneScores& scores,
                                       const std::vector<std::vector<Pronunciation>>& pronunciations,
                                       const std::vector<bool>& speech, std::size_t windowWords) {
    const FrameSpan all = scores.span();
    const int end = all.first + all.count;
    std::vector<std::size_t> phones;
    std::size_t allPhones = 0;
    for (const auto& word : pronunciations) {
        phones.push_back(std::max<std::size_t>(1, word.front().size()));
        allPhones += phones.back();
    }
    const std::size_t speechFrames = static_cast<std::size_t>(std::count(speech.begin(), speech.end(), true));
    const double framesPerPhone = std::max(1.0, static_cast<double>(speechFrames) / static_cast<double>(allPhones));

    Decoding decoding;
    std::size_t word = 0;
    int first = all.first;
    while (word < pronunciations.size()) {
        std::size_t last = std::min(pronunciations.size(), word + windowWords);
        std::size_t windowPhones = 0;
        for (std::size_t k = word; k < last; ++k) windowPhones += phones[k];
        // Frames enough for the window's speech, and never fewer than three a
        // phone (each phone's states take a frame at least).
        const double wanted = kWindowSpeechMargin * framesPerPhone * static_cast<double>(windowPhones);
        int stop = first;
        double held = 0;
        while (stop < end && (held < wanted || stop - first < 3 * static_cast<int>(windowPhones))) {
            if (static_cast<std::size_t>(stop) < speech.size() && speech[static_cast<std::size_t>(stop)]) ++held;
            ++stop;
        }
        // The rest of the audio: the rest of the text.
        if (stop >= end) last = pronunciations.size();
        const bool final = last == pronunciations.size();
        const std::vector<std::vector<Pronunciation>> window(
            pronunciations.begin() + static_cast<std::ptrdiff_t>(word),
            pronunciations.begin() + static_cast<std::ptrdiff_t>(last));
        const FrameSpan span{first, (final ? end : stop) - first};
        std::optional<Decoding> part = decoder.alignPhones(scores, span, window, true);
        if (!part) part = decoder.alignPhones(scores, span, window, false);
        if (!part) return std::nullopt;
        const int keep = final ? static_cast<int>(window.size()) : static_cast<int>(window.size() / 2);
        int keptEnd = first;
        for (const Segment& segment : part->segments)
            if (segment.wordIndex >= 0 && segment.wordIndex < keep) keptEnd = std::max(keptEnd, segment.lastFrame + 1);
        for (Segment segment : part->segments) {
            if (!final && segment.firstFrame >= keptEnd) break;
            if (segment.wordIndex >= 0) segment.wordIndex += static_cast<int>(word);
            decoding.segments.push_back(std::move(segment));
        }
        if (final) break;
        word += static_cast<std::size_t>(keep);
        first = keptEnd;
    }
    return decoding;
}

// The phone loop over kept scores, in windows of at least `windowFrames`
// frames, so that its history (tens of entries a frame) stays that of one
// window. A window ends in the middle of the first pause (0.2 s of quiet
// frames) after its length, where no phone is cut, or at twice its length
// when none comes; the last takes the rest. None when a window finds no
// path.
std::optional<Decoding> loopInWindows(Decoder& decoder, const SenoneScores& scores, const std::vector<bool>& loud,
                                      int windowFrames) {
    constexpr int kPauseFrames = 20;
    const FrameSpan all = scores.span();
    const int end = all.first + all.count;
    auto quiet = [&](int f) { return static_cast<std::size_t>(f) < loud.size() && !loud[static_cast<std::size_t>(f)]; };
    Decoding decoding;
    for (int first = all.first; first < end;) {
        int stop = std::min(end, first + 2 * windowFrames);
        for (int f = first + windowFrames, run = 0; f < stop; ++f) {
            run = quiet(f) ? run + 1 : 0;
            if (run == kPauseFrames) {
                // The pause's middle: a run of quiet frames goes on.
                int last = f;
                while (last + 1 < end && quiet(last + 1)) ++last;
                stop = (f - run + 1 + last + 1) / 2;
                break;
            }
        }
        if (end - stop < windowFrames / 2) stop = end;
        std::optional<Decoding> part = decoder.decodePhones(scores, FrameSpan{first, stop - first});
        if (!part) return std::nullopt;
        for (Segment& segment : part->segments) decoding.segments.push_back(std::move(segment));
        for (std::string& word : part->words) decoding.words.push_back(std::move(word));
        first = stop;
    }
    return decoding;
}

// The text aligned to all the audio: over the kept scores, or, should they
// not have been kept, over the features, scoring the frames itself.
std::optional<Decoding> alignAll(Decoder& decoder, const SenoneScores& scores, const Features& features,
                                 const std::vector<std::vector<Pronunciation>>& pronunciations, bool pruned) {
    return scores.kept() ? decoder.alignPhones(scores, pronunciations, pruned)
                         : decoder.alignPhones(features, FrameSpan{0, features.frames()}, pronunciations, pruned);
}

}  // namespace

PocketSphinxBackEnd::PocketSphinxBackEnd(Settings settings, PocketSphinxOptions options)
    : settings_(std::move(settings)), options_(options) {}

PocketSphinxBackEnd::~PocketSphinxBackEnd() = default;

std::string PocketSphinxBackEnd::description() const {
    // The model's name is its folder's ("en-us"), however the path ends.
    std::string name = settings_.model;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    name.erase(0, name.rfind('/') + 1);
    return "PocketSphinx " + name + " at " + settings_.model + ", dictionary " + settings_.dictionary;
}

void PocketSphinxBackEnd::load() { exhaustiveDecoder(); }

Decoder& PocketSphinxBackEnd::fastDecoder() {
    if (!fast_) fast_ = std::make_unique<Decoder>(settings_.model, SearchMode::Fast);
    return *fast_;
}

Decoder& PocketSphinxBackEnd::exhaustiveDecoder() {
    if (!exhaustive_) exhaustive_ = std::make_unique<Decoder>(settings_.model, SearchMode::Exhaustive);
    return *exhaustive_;
}

Decoder& PocketSphinxBackEnd::exhaustiveKnowing(const std::set<std::string>& words) {
    Decoder& decoder = exhaustiveDecoder();
    // The fast decoder took these words already, from the same pronunciations.
    if (!teach(decoder, words).empty())
        throw OperationError(ErrorKind::DecoderFailed, "the decoders disagree about the dictionary's words");
    return decoder;
}

std::vector<std::vector<Pronunciation>> PocketSphinxBackEnd::pronunciationsOf(
    const std::vector<std::string>& words) const {
    std::vector<std::vector<Pronunciation>> pronunciations;
    for (const std::string& word : words) pronunciations.push_back(pronunciations_.at(word));
    return pronunciations;
}

std::set<std::string> PocketSphinxBackEnd::teach(Decoder& decoder, const std::set<std::string>& words) {
    std::set<std::string> lookUp;
    for (const std::string& word : words)
        if (!decoder.hasWord(word) && !pronunciations_.count(word) && !unknown_.count(word)) lookUp.insert(word);
    if (!lookUp.empty()) {
        const PronunciationDictionary dictionary = PronunciationDictionary::load(settings_.dictionary, lookUp);
        for (const std::string& word : lookUp) {
            if (const auto* found = dictionary.find(word)) {
                pronunciations_[word] = *found;
            } else if (std::optional<Pronunciation> spelled = letterToSound(word)) {
                // Names and new words: read from their spelling.
                pronunciations_[word] = {*spelled};
            } else {
                unknown_.insert(word);
            }
        }
    }
    std::set<std::string> missing;
    for (const std::string& word : words) {
        if (decoder.hasWord(word)) continue;
        const auto it = pronunciations_.find(word);
        if (it == pronunciations_.end() || !decoder.addWord(word, it->second)) missing.insert(word);
    }
    return missing;
}

std::vector<PocketSphinxBackEnd::Option> PocketSphinxBackEnd::usableOptions(const std::vector<CandidateLine>& lines) {
    // Candidates that read the same once case and punctuation are gone are
    // one option, answered by the first of them.
    std::vector<Option> options;
    std::set<std::string> seen;
    std::set<std::string> vocabulary;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::vector<std::string> words = sentenceWords(lines[i].text);
        if (words.empty() || !seen.insert(joinWords(words)).second) continue;
        vocabulary.insert(words.begin(), words.end());
        options.push_back({i, std::move(words)});
    }
    if (options.empty())
        throw OperationError(
            ErrorKind::NoCandidates,
            "the candidate list holds no sentence to choose from; write one candidate sentence per line");

    // The model decides which pronunciations it can take, so it is loaded
    // even when a single usable sentence needs no decoding.
    const std::set<std::string> missing = teach(fastDecoder(), vocabulary);
    std::string firstMissing;
    int firstMissingLine = 0;
    std::vector<Option> usable;
    for (Option& option : options) {
        const auto bad = std::find_if(option.words.begin(), option.words.end(),
                                      [&](const std::string& word) { return missing.count(word) != 0; });
        if (bad == option.words.end()) {
            usable.push_back(std::move(option));
        } else if (firstMissing.empty()) {
            firstMissing = *bad;
            firstMissingLine = lines[option.line].number;
        }
    }
    if (usable.empty())
        throw OperationError(ErrorKind::UnknownWord, "the word " + quoted(firstMissing) + " in line " +
                                                         std::to_string(firstMissingLine) + " of the candidate list " +
                                                         unknownWordAdvice(settings_.dictionary) +
                                                         "; no other line is a usable candidate");
    return usable;
}

void PocketSphinxBackEnd::checkCandidates(const std::vector<CandidateLine>& lines) { usableOptions(lines); }

std::size_t PocketSphinxBackEnd::recognise(const Audio& audio, const std::vector<CandidateLine>& lines) {
    const std::vector<Option> usable = usableOptions(lines);
    if (usable.size() == 1) return usable.front().line;
    Decoder& fast = fastDecoder();
    std::set<std::string> vocabulary;
    for (const Option& option : usable) vocabulary.insert(option.words.begin(), option.words.end());

    std::vector<std::vector<std::string>> sentences;
    for (const Option& option : usable) sentences.push_back(option.words);
    auto pick = [&](const std::optional<Decoding>& decoding) -> std::optional<std::size_t> {
        if (!decoding) return std::nullopt;
        for (const Option& option : usable)
            if (option.words == decoding->words) return option.line;
        return std::nullopt;
    };

    if (auto line = pick(fast.decodeSentences(fast.features(audio), sentences)))
        return secondLook(audio, usable, *line);
    // Pruning lost every path to the end: search again without pruning.
    Decoder& exhaustive = exhaustiveKnowing(vocabulary);
    if (auto line = pick(exhaustive.decodeSentences(exhaustive.features(audio), sentences)))
        return secondLook(audio, usable, *line);

    // No sentence fits at all: the audio is shorter than any of them can be
    // said. The shortest is the likeliest.
    auto phones = [&](const Option& option) {
        std::size_t n = 0;
        for (const std::string& word : option.words) n += pronunciations_[word].front().size();
        return n;
    };
    return std::min_element(usable.begin(), usable.end(),
                            [&](const Option& a, const Option& b) { return phones(a) < phones(b); })
        ->line;
}

std::size_t PocketSphinxBackEnd::secondLook(const Audio& audio, const std::vector<Option>& usable, std::size_t line) {
    const auto picked =
        std::find_if(usable.begin(), usable.end(), [&](const Option& option) { return option.line == line; });
    std::vector<const Option*> near;
    for (const Option& option : usable)
        if (oneWordApart(option.words, picked->words)) near.push_back(&option);
    // Long audio is no sentence read, and aligning it to each of the
    // sentences would cost what an Assess of each costs: it gets no second
    // look.
    if (near.empty() || audio.seconds() * 100 > options_.pruneFromFrames) return line;

    std::set<std::string> vocabulary(picked->words.begin(), picked->words.end());
    for (const Option* option : near) vocabulary.insert(option->words.begin(), option->words.end());
    Decoder& decoder = exhaustiveKnowing(vocabulary);
    const Features features = decoder.features(audio);
    // The frames scored once for all the alignments, as Assess scores them.
    const SenoneScores scores = decoder.scoreFrames(features, FrameSpan{0, features.frames()});
    auto fit = [&](const Option& option) -> std::optional<double> {
        const std::optional<Decoding> aligned =
            alignAll(decoder, scores, features, pronunciationsOf(option.words), false);
        if (!aligned) return std::nullopt;
        return alignmentFit(aligned->segments, options_.durationPrice);
    };
    std::optional<double> best = fit(*picked);
    if (!best) return line;
    for (const Option* option : near) {
        const std::optional<double> other = fit(*option);
        if (other && *other > *best + options_.durationPrice.switchMargin) {
            best = other;
            line = option->line;
        }
    }
    return line;
}

std::vector<std::string> PocketSphinxBackEnd::knownWords(std::string_view sentence) {
    std::vector<std::string> words = sentenceWords(sentence);
    if (words.empty())
        throw OperationError(ErrorKind::EmptySentence,
                             "the sentence holds no word to assess; give the sentence that was read");
    const std::set<std::string> missing = teach(exhaustiveDecoder(), std::set<std::string>(words.begin(), words.end()));
    if (!missing.empty()) {
        // Name the first in the sentence's order, as the operator reads it.
        const auto first =
            std::find_if(words.begin(), words.end(), [&](const std::string& word) { return missing.count(word) != 0; });
        throw OperationError(ErrorKind::UnknownWord,
                             "the word " + quoted(*first) + " " + unknownWordAdvice(settings_.dictionary));
    }
    return words;
}

void PocketSphinxBackEnd::checkSentence(std::string_view sentence) { knownWords(sentence); }

SentenceScore PocketSphinxBackEnd::assess(const Audio& audio, std::string_view sentence) {
    const Assessment assessment = analyse(audio, sentence);
    SentenceScore score;
    score.score = assessment.score;
    score.words = wordScores(assessment, writtenWords(sentence), audio.seconds());
    return score;
}

Assessment PocketSphinxBackEnd::analyse(const Audio& audio, std::string_view sentence) {
    const std::vector<std::string> words = knownWords(sentence);
    Decoder& decoder = exhaustiveDecoder();
    const Features features = decoder.features(audio);
    const int frames = features.frames();
    const std::vector<double> energies = frameEnergies(audio);
    std::vector<bool> loud = loudFrames(energies);
    loud.resize(static_cast<std::size_t>(frames), false);

    const std::vector<std::vector<Pronunciation>> pronunciations = pronunciationsOf(words);

    // Every senone's score in every frame, scored once over all the audio
    // and kept: the phone loop and the alignment both read them, and so
    // normalise every frame alike, which is what makes their scores compare
    // frame by frame. Should they not have been kept, each search scores
    // the frames itself, over all the audio too.
    const SenoneScores scores = decoder.scoreFrames(features, FrameSpan{0, frames});
    const std::optional<Decoding> loop = scores.kept() ? loopInWindows(decoder, scores, loud, options_.loopWindowFrames)
                                                       : decoder.decodePhones(features);
    if (!loop) throw OperationError(ErrorKind::DecoderFailed, "the phone loop found no path through the audio");
    const std::vector<double> loopFrames = frameScores(loop->segments, frames);
    // Which frames are speech, and the phone the loop took at each.
    std::vector<bool> speech(static_cast<std::size_t>(frames), false);
    std::vector<std::string> loopPhones(static_cast<std::size_t>(frames));
    for (const Segment& segment : loop->segments) {
        const int from = std::max(segment.firstFrame, 0), to = std::min(segment.lastFrame, frames - 1);
        const bool silent = isSilentPhone(segment.word);
        for (int f = from; f <= to; ++f) {
            speech[static_cast<std::size_t>(f)] = !silent && loud[static_cast<std::size_t>(f)];
            loopPhones[static_cast<std::size_t>(f)] = segment.word;
        }
    }
    // The alignment, of all the audio at once: exhaustive for short audio;
    // pruned for long audio, and exhaustive should pruning lose the path.
    // A long text is aligned in windows over the kept scores. Should the
    // scores not have been kept, the alignment scores the frames itself.
    auto align = [&](bool pruned) { return alignAll(decoder, scores, features, pronunciations, pruned); };
    std::vector<Segment> alignment;
    const bool longAudio = frames > options_.pruneFromFrames;
    std::optional<Decoding> aligned;
    if (longAudio && scores.kept() && words.size() > options_.windowWords)
        aligned = alignInWindows(decoder, scores, pronunciations, speech, options_.windowWords);
    if (!aligned) aligned = align(longAudio);
    if (!aligned && longAudio) aligned = align(false);
    if (aligned) alignment = std::move(aligned->segments);
    return assessAlignment(alignment, words.size(), loopFrames, speech, options_.scale, dynamicRange(energies),
                           loopPhones);
}

}  // namespace vokt::reference::pocketsphinx
