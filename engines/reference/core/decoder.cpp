#include <vokt/reference/decoder.h>

#include <pocketsphinx.h>
#include <sphinxbase/err.h>
#include <sphinxbase/fe.h>
#include <sphinxbase/fsg_model.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <type_traits>

#include <vokt/reference/engine_error.h>

namespace vokt::reference {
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
struct FsgDeleter {
    void operator()(fsg_model_t* fsg) const noexcept { fsg_model_free(fsg); }
};
struct SegmentIteratorDeleter {
    void operator()(ps_seg_t* segment) const noexcept { ps_seg_free(segment); }
};
using FsgModel = std::unique_ptr<fsg_model_t, FsgDeleter>;

// Acoustic scores are the log base's units shifted right by this many bits
// (PocketSphinx's internal SENSCR_SHIFT, not in its public headers).
constexpr int kSenoneScoreShift = 10;
constexpr char kSentenceSearch[] = "sentences";
constexpr char kPhoneSearch[] = "phones";
constexpr char kAlignSearch[] = "alignment";
constexpr char kScoringSearch[] = "scoring";
constexpr char kSilence[] = "<sil>";
// A pause between words is common but not free: the decoder's own default.
constexpr float kSilenceProbability = 0.005f;

bool isFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// PocketSphinx ends the process on some malformed model files rather than
// failing, so the files it will open are checked first.
void checkModelFiles(const std::string& dir) {
    struct stat info {};
    if (::stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        throw EngineError(ErrorKind::ModelMissing, "the acoustic model folder " + quoted(dir) +
                                                       " does not exist; install pocketsphinx-en-us or set "
                                                       "VOKT_REFERENCE_MODEL to a model folder");
    for (const char* name : {"mdef", "means", "variances", "transition_matrices", "noisedict"}) {
        const std::string path = dir + "/" + name;
        if (!isFile(path))
            throw EngineError(ErrorKind::ModelMissing, "the acoustic model file " + quoted(path) +
                                                           " is missing; reinstall the model or set "
                                                           "VOKT_REFERENCE_MODEL to a complete model folder");
    }
    if (!isFile(dir + "/sendump") && !isFile(dir + "/mixture_weights"))
        throw EngineError(ErrorKind::ModelMissing, "the acoustic model file " + quoted(dir + "/mixture_weights") +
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
                throw EngineError(ErrorKind::DecoderFailed, "the acoustic model has no phone " + quoted(phone));
            phoneWords.insert(name);
        }
        return name;
    }

    // The free loop of context-independent phones, set up at first use.
    void usePhoneLoop() {
        if (!phoneLoopReady) {
            if (ps_set_allphone(decoder.get(), kPhoneSearch, nullptr) < 0)
                throw EngineError(ErrorKind::DecoderFailed, "the decoder cannot set up its phone loop");
            phoneLoopReady = true;
        }
    }
};

struct Decoder::Handles {
    std::string modelDir;
    Search scorer;
    // Keeps senone scores: it writes every utterance's scores into a file
    // in a private folder, which is there only while an utterance starts:
    // the file is then kept open and unlinked, and the folder removed, so
    // that nothing of them outlives a process that ends abruptly. It runs
    // nothing else: should a write fail, PocketSphinx would search on
    // without scores and crash, so it runs only once the file's whole size
    // is reserved, and no search that must run anyway depends on it.
    std::unique_ptr<Search> keeper;
    std::string scoreDir;
    // Reads kept scores. It never processes features: PocketSphinx
    // (5prealpha) overruns its index of frames when it reads scores into a
    // decoder whose feature buffer has grown past its first size, which
    // every whole-utterance search of features does.
    std::unique_ptr<Search> reader;

    ~Handles() {
        if (!scoreDir.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(scoreDir, ignored);
        }
    }
};

namespace {

std::string makeScoreDir() {
    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) base = "/tmp";
    std::string name = (base / "vokt-reference-XXXXXX").string();
    if (!::mkdtemp(name.data())) return {};
    return name;
}

// The bytes of a file of kept scores for `frames` frames of `frameBytes`,
// with more than its header takes.
std::uintmax_t keptScoreBytes(int frames, long frameBytes) {
    return static_cast<std::uintmax_t>(std::max(frames, 0)) * static_cast<std::uintmax_t>(frameBytes) + (64u << 10);
}

// Reserves the first `bytes` of a file of kept scores, its size unchanged
// (the size tells how many frames were written). PocketSphinx writes every
// frame's scores as it goes and, should a write fail, searches on without
// scores and crashes; into reserved blocks a write cannot fail, so a folder
// that fills up during the utterance no longer matters. False when they
// cannot be reserved: no room, or a file system that cannot reserve
// (EOPNOTSUPP, EINVAL), on which the scores are not kept.
bool reserveScoreFile(int fd, std::uintmax_t bytes) {
    int result;
    do result = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes));
    while (result != 0 && errno == EINTR);
    return result == 0;
}

// Whether this process may write a file of `bytes`: beyond its file size
// limit a write ends the process (SIGXFSZ), or fails when that signal is
// ignored, and a reservation does not look at that limit.
bool mayWrite(std::uintmax_t bytes) {
    struct rlimit limit {};
    return ::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || bytes <= limit.rlim_cur;
}

}  // namespace

void Decoder::makeSearch(Search& search, const std::string& modelDir, SearchMode mode, const std::string& scoreDir) {
    std::vector<const char*> args = {
        "-hmm", modelDir.c_str(),
        // Silence stays in the features: the grammar models it, and frame
        // counts then follow the audio.
        "-remove_silence", "no",
        // Silence between words comes from our grammar; noise words would
        // let a mismatched word hide in them.
        "-fsgusefiller", "no",
        // The phone-loop lookahead serves n-gram search only.
        "-pl_window", "0",
        "-bestpath", "no",
    };
    if (mode == SearchMode::Exhaustive) {
        for (const char* arg : {"-compallsen", "yes", "-allphone_ci", "yes", "-beam", "0", "-pbeam", "0", "-wbeam",
                                "0", "-lpbeam", "0", "-lponlybeam", "0", "-maxhmmpf", "-1"})
            args.push_back(arg);
        if (!scoreDir.empty()) {
            args.push_back("-senlogdir");
            args.push_back(scoreDir.c_str());
        }
    } else {
        // The sentence grammar is small, so its beams are wide: a voice that
        // the model fits badly lies far below the best partial path for
        // stretches of a sentence and still ends best; narrower beams lost
        // such paths, and with them the spoken sentence. Each senone's score
        // comes from its 16 best Gaussians rather than the usual 4: sentences
        // one word apart, and speech in noise, are told apart better, for
        // little more time.
        for (const char* arg : {"-beam", "1e-100", "-pbeam", "1e-100", "-wbeam", "1e-80", "-topn", "16"})
            args.push_back(arg);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>("decoder"));
    for (const char* arg : args) argv.push_back(const_cast<char*>(arg));
    search.config.reset(cmd_ln_parse_r(nullptr, ps_args(), static_cast<int32>(argv.size()), argv.data(), TRUE));
    if (!search.config) throw EngineError(ErrorKind::ModelUnusable, "the decoder rejected its settings");
    search.decoder.reset(ps_init(search.config.get()));
    if (!search.decoder)
        throw EngineError(ErrorKind::ModelUnusable, "the acoustic model in " + quoted(modelDir) +
                                                        " cannot be loaded; check that it is a PocketSphinx model");
}

Decoder::Decoder(const std::string& modelDir, SearchMode mode) : handles_(std::make_unique<Handles>()), mode_(mode) {
    // The decoder reports through error information only; its log would
    // land on the host's stderr.
    err_set_logfp(nullptr);
    checkModelFiles(modelDir);
    handles_->modelDir = modelDir;
    makeSearch(handles_->scorer, modelDir, mode, {});
    natsPerUnit_ = logmath_log_to_ln(ps_get_logmath(handles_->scorer.decoder.get()), 1 << kSenoneScoreShift);
}

Decoder::Search* Decoder::keeper() {
    if (!handles_->keeper) {
        // Without a folder for them the scores are simply not kept, and
        // each search scores its frames itself.
        if (handles_->scoreDir.empty()) handles_->scoreDir = makeScoreDir();
        if (handles_->scoreDir.empty()) return nullptr;
        auto keeper = std::make_unique<Search>();
        makeSearch(*keeper, handles_->modelDir, SearchMode::Exhaustive, handles_->scoreDir);
        // Silence from the first frame to the last: the search's own work
        // is next to nothing, and its history a few entries a frame.
        ps_decoder_t* ps = keeper->decoder.get();
        FsgModel fsg(fsg_model_init(kScoringSearch, ps_get_logmath(ps), 1.0f, 2));
        if (!fsg) throw EngineError(ErrorKind::DecoderFailed, "cannot build the scoring grammar");
        fsg->start_state = 0;
        fsg->final_state = 1;
        fsg_model_trans_add(fsg.get(), 0, 1, 0, fsg_model_word_add(fsg.get(), kSilence));
        fsg_model_add_silence(fsg.get(), kSilence, -1, kSilenceProbability);
        if (ps_set_fsg(ps, kScoringSearch, fsg.get()) < 0)
            throw EngineError(ErrorKind::DecoderFailed, "the decoder rejected the scoring grammar");
        handles_->keeper = std::move(keeper);
        // An utterance of no frames writes the file's header alone, which
        // tells the model's senones: the room reserved for an utterance is
        // then its own, not that of a larger model.
        if (ps_set_search(ps, kScoringSearch) >= 0 && ps_start_utt(ps) >= 0) {
            SenoneScores probe;
            keepScores({0, 0}, probe);
            ps_end_utt(ps);
            if (probe.file_ && readLayout(probe)) frameBytes_ = probe.frameBytes_;
        }
        ::rmdir(handles_->scoreDir.c_str());
    }
    return handles_->keeper.get();
}

Decoder::Search& Decoder::reader() {
    if (!handles_->reader) {
        auto reader = std::make_unique<Search>();
        makeSearch(*reader, handles_->modelDir, SearchMode::Exhaustive, {});
        handles_->reader = std::move(reader);
    }
    return *handles_->reader;
}

Decoder::~Decoder() = default;

bool Decoder::addWord(const std::string& word, const std::vector<std::string>& pronunciations) {
    if (words_.count(word)) return true;
    ps_decoder_t* ps = handles_->scorer.decoder.get();
    int added = 0;
    for (const std::string& phones : pronunciations) {
        const std::string name = added == 0 ? word : word + "(" + std::to_string(added + 1) + ")";
        if (ps_add_word(ps, name.c_str(), phones.c_str(), FALSE) >= 0) ++added;
    }
    if (added == 0) return false;
    words_.insert(word);
    return true;
}

Features Decoder::features(const Audio& audio) {
    // A front end of its own for each utterance: the decoder's keeps its
    // noise estimate from one utterance to the next, so that the same audio
    // would give other features at each call.
    std::unique_ptr<fe_t, FrontEndDeleter> frontEnd(fe_init_auto_r(handles_->scorer.config.get()));
    if (!frontEnd) throw EngineError(ErrorKind::DecoderFailed, "cannot start feature extraction");
    fe_t* fe = frontEnd.get();
    Features features;
    const int width = fe_get_output_size(fe);
    if (fe_start_utt(fe) < 0) throw EngineError(ErrorKind::DecoderFailed, "cannot start feature extraction");
    const int16* samples = audio.samples.data();
    std::size_t remaining = audio.samples.size();
    int32 frames = 0;
    fe_process_frames(fe, nullptr, &remaining, nullptr, &frames, nullptr);
    const std::size_t rows = static_cast<std::size_t>(frames) + 1;  // fe_end_utt may flush one more
    features.values_.assign(rows * static_cast<std::size_t>(width), 0.0f);
    features.rows_.resize(rows);
    for (std::size_t r = 0; r < rows; ++r) features.rows_[r] = features.values_.data() + r * static_cast<std::size_t>(width);
    int32 produced = frames;
    if (fe_process_frames(fe, &samples, &remaining, features.rows_.data(), &produced, nullptr) < 0)
        throw EngineError(ErrorKind::DecoderFailed, "feature extraction failed");
    int32 last = 0;
    fe_end_utt(fe, features.rows_[static_cast<std::size_t>(produced)], &last);
    features.frames_ = produced + last;
    return features;
}

std::optional<Decoding> Decoder::run(const Features& features, FrameSpan span, const char* search,
                                     SenoneScores* keep) {
    Search& decoder = keep ? *handles_->keeper : handles_->scorer;
    ps_decoder_t* ps = decoder.decoder.get();
    span.first = std::clamp(span.first, 0, features.frames_);
    span.count = std::clamp(span.count, 0, features.frames_ - span.first);
    // Scores that cannot be kept leave each search to score its frames: a
    // keeper that cannot start, or whose file has no room, searches nothing.
    if (ps_set_search(ps, search) < 0) throw EngineError(ErrorKind::DecoderFailed, "the decoder cannot start a search");
    if (ps_start_utt(ps) < 0) {
        if (keep) {
            ::rmdir(handles_->scoreDir.c_str());
            return std::nullopt;
        }
        throw EngineError(ErrorKind::DecoderFailed, "the decoder cannot start a search");
    }
    // The utterance's file of scores is there from its start.
    if (keep) {
        keepScores(span, *keep);
        ::rmdir(handles_->scoreDir.c_str());
        if (keep->file_ && !reserveScoreFile(::fileno(keep->file_.get()), keptScoreBytes(span.count, frameBytes_)))
            keep->file_.reset();
        if (!keep->file_) {
            ps_end_utt(ps);
            return std::nullopt;
        }
    }
    // The decoder normalises the cepstra in place: each search gets its own
    // copy, so that every search sees the features as they were computed.
    const std::size_t width = features.rows_.size() > 1 ? static_cast<std::size_t>(features.rows_[1] - features.rows_[0])
                                                          : features.values_.size();
    std::vector<float> values(features.values_.begin() + static_cast<std::ptrdiff_t>(span.first * width),
                              features.values_.begin() + static_cast<std::ptrdiff_t>((span.first + span.count) * width));
    std::vector<mfcc_t*> rows(static_cast<std::size_t>(span.count));
    for (std::size_t r = 0; r < rows.size(); ++r) rows[r] = values.data() + r * width;
    if (span.count > 0 && ps_process_cep(ps, rows.data(), span.count, FALSE, TRUE) < 0) {
        ps_end_utt(ps);
        throw EngineError(ErrorKind::DecoderFailed, "the decoder failed on the audio's features");
    }
    ps_end_utt(ps);
    // The decoder closes the file when the utterance ends.
    if (keep && keep->file_) {
        if (readLayout(*keep))
            frameBytes_ = keep->frameBytes_;
        else
            keep->file_.reset();
    }
    return segments(decoder, span.first);
}

void Decoder::keepScores(FrameSpan span, SenoneScores& keep) {
    // The folder holds the file of the utterance just started, and nothing
    // else: every other was unlinked when its utterance started.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(handles_->scoreDir, error)) {
        const std::string path = entry.path().string();
        if (!keep.file_) {
            // Open for writing too, so that its room can be reserved.
            const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
            if (fd >= 0) {
                keep.file_.reset(::fdopen(fd, "rb"));
                if (!keep.file_) ::close(fd);
            }
            keep.span_ = span;
        }
        std::error_code ignored;
        std::filesystem::remove(entry.path(), ignored);
    }
}

// The file is a header of "name value" lines up to "endhdr", a 4-byte
// byte-order mark, then every frame: the number of senones scored (all of
// them, as the search scored every senone) and their 2-byte scores. Scores
// kept in any other layout are not kept at all.
bool Decoder::readLayout(SenoneScores& scores) {
    std::FILE* file = scores.file_.get();
    std::string line;
    long senones = 0;
    for (int c; (c = std::fgetc(file)) != EOF;) {
        if (c != '\n') {
            line.push_back(static_cast<char>(c));
            continue;
        }
        if (line == "endhdr") break;
        if (line.rfind("n_sen ", 0) == 0) senones = std::strtol(line.c_str() + 6, nullptr, 10);
        line.clear();
    }
    if (line != "endhdr" || senones <= 0 || std::fseek(file, 4, SEEK_CUR) != 0) return false;
    scores.headerBytes_ = std::ftell(file);
    scores.frameBytes_ = 2 + 2 * senones;
    if (std::fseek(file, 0, SEEK_END) != 0) return false;
    const long size = std::ftell(file);
    return size == scores.headerBytes_ + scores.frameBytes_ * static_cast<long>(scores.span_.count) &&
           std::fseek(file, 0, SEEK_SET) == 0;
}

namespace {

// A view of part of a file of kept scores: its header, then the frames of
// one span, so that the decoder reads that span as an utterance of its own.
struct ScoreView {
    int fd;
    long headerBytes;
    long skipBytes;  // the frames before the span
    long size;       // header and span
    long position = 0;
};

ssize_t readView(void* cookie, char* buffer, std::size_t size) {
    auto* view = static_cast<ScoreView*>(cookie);
    std::size_t done = 0;
    while (done < size && view->position < view->size) {
        const long limit = view->position < view->headerBytes ? view->headerBytes : view->size;
        const std::size_t want = std::min(size - done, static_cast<std::size_t>(limit - view->position));
        const off_t at = view->position + (view->position < view->headerBytes ? 0 : view->skipBytes);
        const ssize_t got = ::pread(view->fd, buffer + done, want, at);
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
        view->position += got;
    }
    return static_cast<ssize_t>(done);
}

int seekView(void* cookie, off64_t* offset, int whence) {
    auto* view = static_cast<ScoreView*>(cookie);
    const long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? view->position : view->size;
    const long to = base + static_cast<long>(*offset);
    if (to < 0) return -1;
    view->position = to;
    *offset = to;
    return 0;
}

}  // namespace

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
        if (segment.word != kSilence && segment.word[0] != '+' && segment.word[0] != '[')
            decoding.words.push_back(segment.word);
        decoding.segments.push_back(std::move(segment));
        // ps_seg_next frees the iterator when it reaches the end.
        iterator.reset(ps_seg_next(iterator.release()));
    }
    return decoding;
}

std::optional<Decoding> Decoder::decodeSentences(const Features& features,
                                                 const std::vector<std::vector<std::string>>& sentences) {
    ps_decoder_t* ps = handles_->scorer.decoder.get();
    int states = 2;
    for (const auto& sentence : sentences) states += static_cast<int>(sentence.size());
    FsgModel fsg(fsg_model_init(kSentenceSearch, ps_get_logmath(ps), 1.0f, states));
    if (!fsg) throw EngineError(ErrorKind::DecoderFailed, "cannot build the sentence grammar");
    // One chain of states per sentence, from the start state to the final
    // state, so that every path spells exactly one sentence.
    fsg->start_state = 0;
    fsg->final_state = 1;
    int next = 2;
    for (const auto& sentence : sentences) {
        int from = 0;
        for (std::size_t i = 0; i < sentence.size(); ++i) {
            const int to = i + 1 == sentence.size() ? 1 : next++;
            fsg_model_trans_add(fsg.get(), from, to, 0, fsg_model_word_add(fsg.get(), sentence[i].c_str()));
            from = to;
        }
    }
    fsg_model_add_silence(fsg.get(), kSilence, -1, kSilenceProbability);
    if (ps_set_fsg(ps, kSentenceSearch, fsg.get()) < 0)
        throw EngineError(ErrorKind::DecoderFailed, "the decoder rejected the sentence grammar");
    return run(features, {0, features.frames_}, kSentenceSearch);
}

void Decoder::setAlignment(Search& search, const std::vector<std::vector<std::string>>& pronunciations,
                           bool pruned) {
    ps_decoder_t* ps = search.decoder.get();
    const std::size_t words = pronunciations.size();
    // Each word's pronunciations split into phones.
    std::vector<std::vector<std::vector<std::string>>> phones(words);
    int states = static_cast<int>(words) + 1;
    for (std::size_t k = 0; k < words; ++k) {
        for (const std::string& pronunciation : pronunciations[k]) {
            std::istringstream in(pronunciation);
            std::vector<std::string> list;
            for (std::string phone; in >> phone;) list.push_back(phone);
            if (list.empty()) continue;
            states += static_cast<int>(list.size()) - 1;
            phones[k].push_back(std::move(list));
        }
        if (phones[k].empty()) throw EngineError(ErrorKind::DecoderFailed, "a word without phones reached the aligner");
    }
    // States: one at every boundary between words (state k before word k,
    // the last one final), then the states inside each pronunciation.
    FsgModel fsg(fsg_model_init(kAlignSearch, ps_get_logmath(ps), 1.0f, states));
    if (!fsg) throw EngineError(ErrorKind::DecoderFailed, "cannot build the alignment grammar");
    auto boundary = [](std::size_t k) { return static_cast<int>(k); };
    int next = boundary(words) + 1;
    fsg->start_state = boundary(0);
    fsg->final_state = boundary(words);
    for (std::size_t k = 0; k < words; ++k) {
        for (const auto& list : phones[k]) {
            int from = boundary(k);
            for (std::size_t p = 0; p < list.size(); ++p) {
                const bool last = p + 1 == list.size();
                const int to = last ? boundary(k + 1) : next++;
                fsg_model_trans_add(fsg.get(), from, to, 0,
                                    fsg_model_word_add(fsg.get(), search.phoneWord(list[p], last).c_str()));
                from = to;
            }
        }
    }
    for (std::size_t k = 0; k <= words; ++k) fsg_model_add_silence(fsg.get(), kSilence, boundary(k), kSilenceProbability);
    // A search takes its beams from the settings when it is made.
    cmd_ln_t* config = search.config.get();
    const bool prune = pruned && mode_ == SearchMode::Exhaustive;
    if (prune) setBeams(config, kAlignmentBeam);
    const int set = ps_set_fsg(ps, kAlignSearch, fsg.get());
    if (prune) setBeams(config, 0.0);
    if (set < 0) throw EngineError(ErrorKind::DecoderFailed, "the decoder rejected the alignment grammar");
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
                                             const std::vector<std::vector<std::string>>& pronunciations,
                                             bool pruned) {
    setAlignment(handles_->scorer, pronunciations, pruned);
    return phonesOfAlignment(run(features, span, kAlignSearch));
}

std::optional<Decoding> Decoder::alignPhones(const SenoneScores& scores,
                                             const std::vector<std::vector<std::string>>& pronunciations,
                                             bool pruned) {
    return alignPhones(scores, scores.span_, pronunciations, pruned);
}

std::optional<Decoding> Decoder::alignPhones(const SenoneScores& scores, FrameSpan span,
                                             const std::vector<std::vector<std::string>>& pronunciations,
                                             bool pruned) {
    if (!scores.kept()) throw EngineError(ErrorKind::DecoderFailed, "no senone scores were kept to align over");
    setAlignment(reader(), pronunciations, pruned);
    return phonesOfAlignment(replay(scores, span, kAlignSearch));
}

std::optional<Decoding> Decoder::replay(const SenoneScores& scores, FrameSpan span, const char* name) {
    const FrameSpan kept = scores.span_;
    if (span.first < kept.first || span.count < 0 || span.first + span.count > kept.first + kept.count)
        throw EngineError(ErrorKind::DecoderFailed, "the frames to search lie outside the kept senone scores");
    Search& search = reader();
    ps_decoder_t* ps = search.decoder.get();
    if (ps_set_search(ps, name) < 0) throw EngineError(ErrorKind::DecoderFailed, "the decoder cannot start a search");
    ScoreView view{::fileno(scores.file_.get()), scores.headerBytes_,
                   scores.frameBytes_ * static_cast<long>(span.first - kept.first),
                   scores.headerBytes_ + scores.frameBytes_ * static_cast<long>(span.count)};
    const cookie_io_functions_t io{readView, nullptr, seekView, nullptr};
    std::unique_ptr<std::FILE, SenoneScores::FileCloser> file(::fopencookie(&view, "r", io));
    if (!file) throw EngineError(ErrorKind::DecoderFailed, "cannot read the kept senone scores");
    const int frames = ps_decode_senscr(ps, file.get());
    if (frames != span.count)
        throw EngineError(ErrorKind::DecoderFailed, "the kept senone scores end after " + std::to_string(frames) +
                                                        " of " + std::to_string(span.count) + " frames");
    return segments(search, span.first);
}

std::optional<Decoding> Decoder::decodePhones(const Features& features, std::optional<FrameSpan> span) {
    handles_->scorer.usePhoneLoop();
    return run(features, span.value_or(FrameSpan{0, features.frames_}), kPhoneSearch);
}

std::optional<Decoding> Decoder::decodePhones(const SenoneScores& scores, FrameSpan span) {
    if (!scores.kept()) throw EngineError(ErrorKind::DecoderFailed, "no senone scores were kept to search");
    reader().usePhoneLoop();
    return replay(scores, span, kPhoneSearch);
}

SenoneScores Decoder::scoreFrames(const Features& features, FrameSpan span) {
    SenoneScores scores;
    if (mode_ != SearchMode::Exhaustive || !keeper()) return scores;
    // Room for every frame's scores, and some to spare for what else
    // writes there (the file's own room is reserved once it is there), and
    // a file size that this process may write.
    const int frames = std::clamp(span.count, 0, features.frames_ - std::clamp(span.first, 0, features.frames_));
    std::error_code error;
    const std::filesystem::space_info room =
        std::filesystem::space(std::filesystem::path(handles_->scoreDir).parent_path(), error);
    const std::uintmax_t needed = keptScoreBytes(frames, frameBytes_) + (std::uintmax_t{64} << 20);
    if (error || room.available < needed || !mayWrite(keptScoreBytes(frames, frameBytes_))) return scores;
    // The folder's name is this decoder's since it was made; should another
    // have taken it meanwhile, nothing is written there.
    if (::mkdir(handles_->scoreDir.c_str(), 0700) != 0) return scores;
    run(features, span, kScoringSearch, &scores);
    return scores;
}

}  // namespace vokt::reference
