#include <vokt/reference/pocketsphinx/decoder.h>

#include <pocketsphinx.h>
#include <sphinxbase/err.h>
#include <sphinxbase/fe.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <type_traits>
#include <vector>

#include <vokt/reference/operation_error.h>

#include "grammar.h"

namespace vokt::reference::pocketsphinx {
namespace {

static_assert(std::is_same_v<mfcc_t, float>, "sphinxbase built with fixed-point features");

struct ConfigDeleter {
    void operator()(cmd_ln_t* config) const noexcept { cmd_ln_free_r(config); }
};
struct DecoderDeleter {
    void operator()(ps_decoder_t* decoder) const noexcept { ps_free(decoder); }
};
struct FrontEndDeleter {
    void operator()(fe_t* fe) const noexcept { fe_free(fe); }
};
struct SegmentIteratorDeleter {
    void operator()(ps_seg_t* segment) const noexcept { ps_seg_free(segment); }
};

// Acoustic scores are the log base's units shifted right by this many bits
// (PocketSphinx's internal SENSCR_SHIFT, not in its public headers).
constexpr int kSenoneScoreShift = 10;
constexpr char kSentenceSearch[] = "sentences";
constexpr char kPhoneSearch[] = "phones";
constexpr char kAlignSearch[] = "alignment";
constexpr char kScoringSearch[] = "scoring";

bool isFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Runs of exact zeros from this long (2 ms) up to this long (0.5 s: the
// pause at a sentence's end) are dithered; shorter ones are a waveform
// crossing zero, longer ones padding.
constexpr std::size_t kShortestDitheredSilence = 32;
constexpr std::size_t kLongestDitheredSilence = 8000;

// The samples as the front end takes them, with the pauses of digital
// silence between words dithered by one step (-1, 0 or +1: a quarter, a half
// and a quarter of the time, the difference of two random bits). Speech
// synthesisers and sound editors write exact zeros in those pauses, and a
// frame of them has no spectrum at all, only the front end's floor for the
// log of nothing: the model fits it like nothing it was trained on, and a
// reading read as written scored 10 where the same reading with the dither
// that any recording has scored 85. Long digital silence (a reading padded
// with half a second of it or more) is left as it is: the front end's noise
// removal learns its noise from such stretches, and learnt on the level of
// the dither it removes the speech with the noise (that reading scored 0 to
// 4 dithered, 88 to 91 as it is). Recordings, which have noise of their
// own, are left as they are: their zeros are single samples where the
// waveform crosses. The generator starts from the same seed on every call,
// so that the same audio always gives the same features. Empty when no
// pause needs it: the samples are then taken as they are, not copied.
std::vector<int16> dithered(const std::vector<std::int16_t>& samples) {
    std::vector<int16> out;
    std::uint32_t state = 0x9E3779B9u;  // xorshift32, any non-zero seed
    for (std::size_t i = 0; i < samples.size();) {
        std::size_t end = i;
        while (end < samples.size() && samples[end] == 0) ++end;
        const std::size_t run = end - i;
        if (run < kShortestDitheredSilence || run > kLongestDitheredSilence) {
            i = std::max(end, i + 1);
            continue;
        }
        if (out.empty()) out.assign(samples.begin(), samples.end());
        for (; i < end; ++i) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            out[i] = static_cast<int16>(static_cast<int>(state & 1u) - static_cast<int>((state >> 1) & 1u));
        }
    }
    return out;
}

// PocketSphinx ends the process on some malformed model files rather than
// failing, so the files it will open are checked first.
void checkModelFiles(const std::string& dir) {
    struct stat info {};
    if (::stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        throw OperationError(ErrorKind::ModelMissing, "the acoustic model folder " + quoted(dir) +
                                                          " does not exist; install pocketsphinx-en-us or set "
                                                          "VOKT_REFERENCE_MODEL to a model folder");
    for (const char* name : {"mdef", "means", "variances", "transition_matrices", "noisedict"}) {
        const std::string path = dir + "/" + name;
        if (!isFile(path))
            throw OperationError(ErrorKind::ModelMissing, "the acoustic model file " + quoted(path) +
                                                              " is missing; reinstall the model or set "
                                                              "VOKT_REFERENCE_MODEL to a complete model folder");
    }
    if (!isFile(dir + "/sendump") && !isFile(dir + "/mixture_weights"))
        throw OperationError(ErrorKind::ModelMissing,
                             "the acoustic model file " + quoted(dir + "/mixture_weights") +
                                 " is missing; reinstall the model or set VOKT_REFERENCE_MODEL "
                                 "to a complete model folder");
}

// Wide enough that a forced alignment of speech, even of a wrong sentence,
// keeps its path; narrow enough that only the states near it stay active.
constexpr double kAlignmentBeam = 1e-80;

void setBeams(cmd_ln_t* config, double beam) {
    for (const char* name : {"-beam", "-pbeam", "-wbeam"}) cmd_ln_set_float_r(config, name, beam);
}

std::string baseWord(const char* word) {
    std::string text(word);
    const std::size_t open = text.rfind('(');
    if (open != std::string::npos && open > 0 && text.back() == ')') text.resize(open);
    return text;
}

}  // namespace

// One PocketSphinx decoder with its settings and the phone words added to
// it.
struct Decoder::Search {
    Search(const std::string& modelDir, SearchMode mode, const std::string& scoreDir);

    std::unique_ptr<cmd_ln_t, ConfigDeleter> config;
    std::unique_ptr<ps_decoder_t, DecoderDeleter> decoder;
    std::set<std::string> phoneWords;
    bool phoneLoopReady = false;

    // The dictionary word that stands for one phone, inside a word or at
    // its end; made at first use.
    std::string phoneWord(const std::string& phone, bool last) {
        // Phones are upper case and dictionary words lower case, so these
        // names are no word's; the trailing marker tells a word's last phone.
        std::string name = "/" + phone + (last ? "/" : "");
        if (!phoneWords.count(name)) {
            if (ps_add_word(decoder.get(), name.c_str(), phone.c_str(), FALSE) < 0)
                throw OperationError(ErrorKind::DecoderFailed, "the acoustic model has no phone " + quoted(phone));
            phoneWords.insert(name);
        }
        return name;
    }

    // The free loop of context-independent phones, set up at first use.
    void usePhoneLoop() {
        if (!phoneLoopReady) {
            if (ps_set_allphone(decoder.get(), kPhoneSearch, nullptr) < 0)
                throw OperationError(ErrorKind::DecoderFailed, "the decoder cannot set up its phone loop");
            phoneLoopReady = true;
        }
    }
};

struct Decoder::Searches {
    std::string modelDir;
    // Searches its frames itself: every search when no scores are kept.
    Search scorer;
    // Keeps senone scores: it writes every utterance's scores into a file
    // in a private folder, which is there only while an utterance starts:
    // the file is then kept open and unlinked, and the folder removed, so
    // that nothing of them outlives a process that ends abruptly. It runs
    // nothing else: should a write fail, PocketSphinx would search on
    // without scores and crash, so it runs only once the file's whole size
    // is reserved, and no search that must run anyway depends on it.
    std::unique_ptr<Search> keeper;
    std::string scoreFolder;
    // Reads kept scores. It never processes features: PocketSphinx
    // (5prealpha) overruns its index of frames when it reads scores into a
    // decoder whose feature buffer has grown past its first size, which
    // every whole-utterance search of features does.
    std::unique_ptr<Search> reader;

    Searches(const std::string& dir, SearchMode mode) : modelDir(dir), scorer(dir, mode, {}) {}
    ~Searches() {
        if (!scoreFolder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(scoreFolder, ignored);
        }
    }
};

Decoder::Search::Search(const std::string& modelDir, SearchMode mode, const std::string& scoreDir) {
    std::vector<const char*> args = {
        "-hmm",
        modelDir.c_str(),
        // Silence stays in the features: the grammar models it, and frame
        // counts then follow the audio.
        "-remove_silence",
        "no",
        // Silence between words comes from our grammar; noise words would
        // let a mismatched word hide in them.
        "-fsgusefiller",
        "no",
        // The phone-loop lookahead serves n-gram search only.
        "-pl_window",
        "0",
        "-bestpath",
        "no",
    };
    if (mode == SearchMode::Exhaustive) {
        for (const char* arg : {"-compallsen", "yes", "-allphone_ci", "yes", "-beam", "0", "-pbeam", "0", "-wbeam", "0",
                                "-lpbeam", "0", "-lponlybeam", "0", "-maxhmmpf", "-1"})
            args.push_back(arg);
        if (!scoreDir.empty()) {
            args.push_back("-senlogdir");
            args.push_back(scoreDir.c_str());
        }
    } else {
        // The sentence grammar is small, so its beams are as wide as they
        // go (1e-300, 690 nats): a voice that the model fits badly lies far
        // below the best partial path for stretches of a sentence and still
        // ends best. A learner's reading of ten seconds can trail another
        // candidate by more than 230 nats (1e-100) at some frame and win by
        // the end; narrower beams lost such paths, and with them the spoken
        // sentence, to save little (the search stays near 0.03 of real time).
        // A list of hundreds of candidates is no small grammar: the search
        // narrows its beams in any frame that would carry more than 2,000
        // phone models (1,000 answered every list of 5 and 20 of the
        // benchmarks as no limit did), so that 300 candidates over 600 s
        // take about the time and memory they took pruned at 1e-100 (at
        // 30 s, without the limit, they took 3.4 times as much of both).
        // Each senone's score comes from its 16 best Gaussians rather than
        // the usual 4: sentences one word apart, and speech in noise, are
        // told apart better, for little more time (32 did no better).
        for (const char* arg :
             {"-beam", "1e-300", "-pbeam", "1e-300", "-wbeam", "1e-300", "-maxhmmpf", "2000", "-topn", "16"})
            args.push_back(arg);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>("decoder"));
    for (const char* arg : args) argv.push_back(const_cast<char*>(arg));
    config.reset(cmd_ln_parse_r(nullptr, ps_args(), static_cast<int32>(argv.size()), argv.data(), TRUE));
    if (!config) throw OperationError(ErrorKind::ModelUnusable, "the decoder rejected its settings");
    decoder.reset(ps_init(config.get()));
    if (!decoder)
        throw OperationError(ErrorKind::ModelUnusable, "the acoustic model in " + quoted(modelDir) +
                                                           " cannot be loaded; check that it is a PocketSphinx model");
}

Decoder::Decoder(const std::string& modelDir, SearchMode mode) : mode_(mode) {
    // The decoder reports through error information only; its log would
    // land on the host's stderr.
    err_set_logfp(nullptr);
    checkModelFiles(modelDir);
    searches_ = std::make_unique<Searches>(modelDir, mode);
    natsPerUnit_ = logmath_log_to_ln(ps_get_logmath(searches_->scorer.decoder.get()), 1 << kSenoneScoreShift);
}

Decoder::~Decoder() = default;

Decoder::Search* Decoder::keeper() {
    if (!searches_->keeper) {
        // Without a folder for them the scores are simply not kept, and
        // each search scores its frames itself.
        if (searches_->scoreFolder.empty()) searches_->scoreFolder = makeScoreFolder();
        if (searches_->scoreFolder.empty()) return nullptr;
        auto keeper = std::make_unique<Search>(searches_->modelDir, SearchMode::Exhaustive, searches_->scoreFolder);
        ps_decoder_t* ps = keeper->decoder.get();
        const FsgModel fsg = silenceGrammar(kScoringSearch, ps_get_logmath(ps));
        if (ps_set_fsg(ps, kScoringSearch, fsg.get()) < 0)
            throw OperationError(ErrorKind::DecoderFailed, "the decoder rejected the scoring grammar");
        searches_->keeper = std::move(keeper);
        // An utterance of no frames writes the file's header alone, which
        // tells the model's senones: the room reserved for an utterance is
        // then its own, not that of a larger model.
        if (ps_set_search(ps, kScoringSearch) >= 0 && ps_start_utt(ps) >= 0) {
            SenoneScores probe;
            probe.adopt(searches_->scoreFolder, {0, 0});
            ps_end_utt(ps);
            if (probe.readLayout()) frameBytes_ = probe.frameBytes();
        }
        ::rmdir(searches_->scoreFolder.c_str());
    }
    return searches_->keeper.get();
}

Decoder::Search& Decoder::reader() {
    if (!searches_->reader)
        searches_->reader = std::make_unique<Search>(searches_->modelDir, SearchMode::Exhaustive, std::string());
    return *searches_->reader;
}

bool Decoder::addWord(const std::string& word, const std::vector<Pronunciation>& pronunciations) {
    if (words_.count(word)) return true;
    ps_decoder_t* ps = searches_->scorer.decoder.get();
    int added = 0;
    for (const Pronunciation& phones : pronunciations) {
        // The dictionary's form: the phones separated by blanks.
        std::string text;
        for (const std::string& phone : phones) text += (text.empty() ? "" : " ") + phone;
        const std::string name = added == 0 ? word : word + "(" + std::to_string(added + 1) + ")";
        if (ps_add_word(ps, name.c_str(), text.c_str(), FALSE) >= 0) ++added;
    }
    if (added == 0) return false;
    words_.insert(word);
    return true;
}

Features Decoder::features(const Audio& audio) {
    // A front end of its own for each utterance: the decoder's keeps its
    // noise estimate from one utterance to the next, so that the same audio
    // would give other features at each call.
    std::unique_ptr<fe_t, FrontEndDeleter> frontEnd(fe_init_auto_r(searches_->scorer.config.get()));
    if (!frontEnd) throw OperationError(ErrorKind::DecoderFailed, "cannot start feature extraction");
    fe_t* fe = frontEnd.get();
    Features features;
    const int width = fe_get_output_size(fe);
    if (fe_start_utt(fe) < 0) throw OperationError(ErrorKind::DecoderFailed, "cannot start feature extraction");
    const std::vector<int16> input = dithered(audio.samples);
    const int16* samples = input.empty() ? audio.samples.data() : input.data();
    std::size_t remaining = audio.samples.size();
    int32 frames = 0;
    fe_process_frames(fe, nullptr, &remaining, nullptr, &frames, nullptr);
    const std::size_t rows = static_cast<std::size_t>(frames) + 1;  // fe_end_utt may flush one more
    features.values_.assign(rows * static_cast<std::size_t>(width), 0.0f);
    features.rows_.resize(rows);
    for (std::size_t r = 0; r < rows; ++r)
        features.rows_[r] = features.values_.data() + r * static_cast<std::size_t>(width);
    int32 produced = frames;
    if (fe_process_frames(fe, &samples, &remaining, features.rows_.data(), &produced, nullptr) < 0)
        throw OperationError(ErrorKind::DecoderFailed, "feature extraction failed");
    int32 last = 0;
    fe_end_utt(fe, features.rows_[static_cast<std::size_t>(produced)], &last);
    features.frames_ = produced + last;
    return features;
}

std::optional<Decoding> Decoder::run(Search& search, const Features& features, FrameSpan span, const char* name,
                                     SenoneScores* keep) {
    ps_decoder_t* ps = search.decoder.get();
    span.first = std::clamp(span.first, 0, features.frames_);
    span.count = std::clamp(span.count, 0, features.frames_ - span.first);
    // Scores that cannot be kept leave each search to score its frames: a
    // keeper that cannot start, or whose file has no room, searches nothing.
    if (ps_set_search(ps, name) < 0)
        throw OperationError(ErrorKind::DecoderFailed, "the decoder cannot start a search");
    if (ps_start_utt(ps) < 0) {
        if (keep) {
            ::rmdir(searches_->scoreFolder.c_str());
            return std::nullopt;
        }
        throw OperationError(ErrorKind::DecoderFailed, "the decoder cannot start a search");
    }
    // The utterance's file of scores is there from its start.
    if (keep) {
        keep->adopt(searches_->scoreFolder, span);
        ::rmdir(searches_->scoreFolder.c_str());
        if (!keep->reserve(keptScoreBytes(span.count, frameBytes_))) {
            ps_end_utt(ps);
            return std::nullopt;
        }
    }
    // The decoder normalises the cepstra in place: each search gets its own
    // copy, so that every search sees the features as they were computed.
    const std::size_t width = features.rows_.size() > 1
                                  ? static_cast<std::size_t>(features.rows_[1] - features.rows_[0])
                                  : features.values_.size();
    std::vector<float> values(
        features.values_.begin() + static_cast<std::ptrdiff_t>(span.first * width),
        features.values_.begin() + static_cast<std::ptrdiff_t>((span.first + span.count) * width));
    std::vector<mfcc_t*> rows(static_cast<std::size_t>(span.count));
    for (std::size_t r = 0; r < rows.size(); ++r) rows[r] = values.data() + r * width;
    if (span.count > 0 && ps_process_cep(ps, rows.data(), span.count, FALSE, TRUE) < 0) {
        ps_end_utt(ps);
        throw OperationError(ErrorKind::DecoderFailed, "the decoder failed on the audio's features");
    }
    ps_end_utt(ps);
    // The decoder closes the file when the utterance ends.
    if (keep && keep->kept() && keep->readLayout()) frameBytes_ = keep->frameBytes();
    return segments(search, span.first);
}

std::optional<Decoding> Decoder::segments(Search& search, int firstFrame) {
    ps_decoder_t* ps = search.decoder.get();
    int32 score = 0;
    if (!ps_get_hyp(ps, &score)) return std::nullopt;

    Decoding decoding;
    std::unique_ptr<ps_seg_t, SegmentIteratorDeleter> iterator(ps_seg_iter(ps));
    while (iterator) {
        Segment segment{};
        segment.word = baseWord(ps_seg_word(iterator.get()));
        ps_seg_frames(iterator.get(), &segment.firstFrame, &segment.lastFrame);
        segment.firstFrame += firstFrame;
        segment.lastFrame += firstFrame;
        int32 acoustic = 0, language = 0, backoff = 0;
        ps_seg_prob(iterator.get(), &acoustic, &language, &backoff);
        segment.acoustic = acoustic * natsPerUnit_;
        if (segment.word != kSilenceWord && segment.word[0] != '+' && segment.word[0] != '[')
            decoding.words.push_back(segment.word);
        decoding.segments.push_back(std::move(segment));
        // ps_seg_next frees the iterator when it reaches the end.
        iterator.reset(ps_seg_next(iterator.release()));
    }
    return decoding;
}

std::optional<Decoding> Decoder::decodeSentences(const Features& features,
                                                 const std::vector<std::vector<std::string>>& sentences) {
    Search& search = searches_->scorer;
    ps_decoder_t* ps = search.decoder.get();
    const FsgModel fsg = sentenceGrammar(kSentenceSearch, ps_get_logmath(ps), sentences);
    if (ps_set_fsg(ps, kSentenceSearch, fsg.get()) < 0)
        throw OperationError(ErrorKind::DecoderFailed, "the decoder rejected the sentence grammar");
    return run(search, features, {0, features.frames_}, kSentenceSearch);
}

void Decoder::setAlignment(Search& search, const std::vector<std::vector<Pronunciation>>& pronunciations, bool pruned) {
    ps_decoder_t* ps = search.decoder.get();
    const FsgModel fsg =
        alignmentGrammar(kAlignSearch, ps_get_logmath(ps), pronunciations,
                         [&](const std::string& phone, bool last) { return search.phoneWord(phone, last); });
    // A search takes its beams from the settings when it is made.
    cmd_ln_t* config = search.config.get();
    const bool prune = pruned && mode_ == SearchMode::Exhaustive;
    if (prune) setBeams(config, kAlignmentBeam);
    const int set = ps_set_fsg(ps, kAlignSearch, fsg.get());
    if (prune) setBeams(config, 0.0);
    if (set < 0) throw OperationError(ErrorKind::DecoderFailed, "the decoder rejected the alignment grammar");
}

std::optional<Decoding> Decoder::phonesOfAlignment(std::optional<Decoding> decoding) {
    if (!decoding) return decoding;
    // Phone words back to phones and their sentence words.
    int word = 0;
    decoding->words.clear();
    for (Segment& segment : decoding->segments) {
        if (segment.word.size() < 2 || segment.word[0] != '/') continue;
        const bool last = segment.word.back() == '/';
        segment.word = segment.word.substr(1, segment.word.size() - (last ? 2 : 1));
        segment.wordIndex = word;
        if (last) ++word;
    }
    return decoding;
}

std::optional<Decoding> Decoder::alignPhones(const Features& features, FrameSpan span,
                                             const std::vector<std::vector<Pronunciation>>& pronunciations,
                                             bool pruned) {
    setAlignment(searches_->scorer, pronunciations, pruned);
    return phonesOfAlignment(run(searches_->scorer, features, span, kAlignSearch));
}

std::optional<Decoding> Decoder::alignPhones(const SenoneScores& scores,
                                             const std::vector<std::vector<Pronunciation>>& pronunciations,
                                             bool pruned) {
    return alignPhones(scores, scores.span(), pronunciations, pruned);
}

std::optional<Decoding> Decoder::alignPhones(const SenoneScores& scores, FrameSpan span,
                                             const std::vector<std::vector<Pronunciation>>& pronunciations,
                                             bool pruned) {
    if (!scores.kept()) throw OperationError(ErrorKind::DecoderFailed, "no senone scores were kept to align over");
    setAlignment(reader(), pronunciations, pruned);
    return phonesOfAlignment(replay(scores, span, kAlignSearch));
}

std::optional<Decoding> Decoder::replay(const SenoneScores& scores, FrameSpan span, const char* name) {
    const FrameSpan kept = scores.span();
    if (span.first < kept.first || span.count < 0 || span.first + span.count > kept.first + kept.count)
        throw OperationError(ErrorKind::DecoderFailed, "the frames to search lie outside the kept senone scores");
    Search& search = reader();
    ps_decoder_t* ps = search.decoder.get();
    if (ps_set_search(ps, name) < 0)
        throw OperationError(ErrorKind::DecoderFailed, "the decoder cannot start a search");
    const auto part = scores.read(span);
    if (!part->stream()) throw OperationError(ErrorKind::DecoderFailed, "cannot read the kept senone scores");
    const int frames = ps_decode_senscr(ps, part->stream());
    if (frames != span.count)
        throw OperationError(ErrorKind::DecoderFailed, "the kept senone scores end after " + std::to_string(frames) +
                                                           " of " + std::to_string(span.count) + " frames");
    return segments(search, span.first);
}

std::optional<Decoding> Decoder::decodePhones(const Features& features) {
    searches_->scorer.usePhoneLoop();
    return run(searches_->scorer, features, FrameSpan{0, features.frames_}, kPhoneSearch);
}

std::optional<Decoding> Decoder::decodePhones(const SenoneScores& scores, FrameSpan span) {
    if (!scores.kept()) throw OperationError(ErrorKind::DecoderFailed, "no senone scores were kept to search");
    reader().usePhoneLoop();
    return replay(scores, span, kPhoneSearch);
}

SenoneScores Decoder::scoreFrames(const Features& features, FrameSpan span) {
    SenoneScores scores;
    if (mode_ != SearchMode::Exhaustive) return scores;
    Search* search = keeper();
    if (!search) return scores;
    // Room for every frame's scores, and some to spare for what else
    // writes there (the file's own room is reserved once it is there), and
    // a file size that this process may write.
    const int frames = std::clamp(span.count, 0, features.frames_ - std::clamp(span.first, 0, features.frames_));
    std::error_code error;
    const std::filesystem::space_info room =
        std::filesystem::space(std::filesystem::path(searches_->scoreFolder).parent_path(), error);
    const std::uintmax_t needed = keptScoreBytes(frames, frameBytes_) + (std::uintmax_t{64} << 20);
    if (error || room.available < needed || !mayWrite(keptScoreBytes(frames, frameBytes_))) return scores;
    // The folder's name is this decoder's since it was made; should another
    // have taken it meanwhile, nothing is written there.
    if (::mkdir(searches_->scoreFolder.c_str(), 0700) != 0) return scores;
    run(*search, features, span, kScoringSearch, &scores);
    return scores;
}

}  // namespace vokt::reference::pocketsphinx
