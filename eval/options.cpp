/*
 * Builds an Options value from the argument list in one pass from left to right. The first
 * argument may pick the mode; each later one is an input or is looked up in a single table, whose
 * rows hold the function that checks the value and writes it to the Options being built. Those
 * functions see one value at a time, so rules that span arguments, such as --resume needing --out,
 * wait for checkInputs after the pass. Faults found on the way are raised as a UsageError, and the
 * caller gets no partly filled Options.
 */
#include "options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace vokt::eval {
namespace {

// The digits are checked first because strtoull by itself skips leading spaces and accepts a sign,
// turning "-1" into a huge positive number.
std::optional<unsigned long long> wholeNumber(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    // strtoull reports overflow through errno and does not clear it on success, so without this
    // reset an ERANGE left by an earlier call would make a good number look too large.
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    if (errno == ERANGE) return std::nullopt;
    return value;
}

// strtod stops at the first character it cannot use, so "1s" yields 1 with `end` on the "s";
// comparing `end` with the end of the text refuses it. The isfinite test refuses "inf" and "nan",
// and values such as "1e999" that overflow to infinity.
std::optional<double> realNumber(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Splits at the first slash, so "1/2/3" leaves "2/3" for N, which wholeNumber refuses, as it does
// the empty K of "/3". N must not be 0 because Shard::holds divides by it, and K starts at 1
// because holds subtracts 1 from it. With K <= N, the ceiling on N also keeps both casts to
// unsigned lossless.
std::optional<Shard> shardOf(const std::string& text) {
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos) return std::nullopt;
    const auto k = wholeNumber(text.substr(0, slash));
    const auto n = wholeNumber(text.substr(slash + 1));
    if (!k || !n || *n == 0 || *k == 0 || *k > *n || *n > 1000000) return std::nullopt;
    return Shard{static_cast<unsigned>(*k), static_cast<unsigned>(*n)};
}

// The invocations an option belongs to: a run, merge and words.
enum Mode : unsigned { kRun = 1u << 0, kMerge = 1u << 1, kWords = 1u << 2 };
constexpr unsigned kSumUp = kRun | kMerge;  // the options of the summary and the gates
constexpr unsigned kEvery = kRun | kMerge | kWords;

using Setter = void (*)(Options&, const std::string& value);

// One row of the option table. takesValue is part of what findOption matches, as well as the name.
struct OptionSpec {
    std::string_view name;  // a short and a long spelling are two rows
    bool takesValue;
    // Mode bits joined with |; the row is visible to an invocation whose bit is among them.
    unsigned modes;
    // Sets what the option sets from its value (empty for one that takes
    // none); raises a UsageError for a value it cannot take.
    Setter set;
};

// The setters of plain flags ignore their value, which parseOptions passes as an empty string.
void setHelp(Options& o, const std::string&) { o.help = true; }
void setVersion(Options& o, const std::string&) { o.version = true; }
void setAscii(Options& o, const std::string&) { o.ascii = true; }
void setResume(Options& o, const std::string&) { o.resume = true; }
void setForce(Options& o, const std::string&) { o.force = true; }
// An option that assigns keeps the last value given, while setBy and setMinMedianScore add to a
// list.
void setOut(Options& o, const std::string& value) { o.out = value; }
void setReport(Options& o, const std::string& value) { o.report = value; }

void setProgId(Options& o, const std::string& value) {
    if (value.empty()) throw UsageError("--progid needs a ProgID");
    o.progId = value;
}

// 0 is refused here because Options::jobs uses it for "one per core"; that default is had by
// leaving the option out. The upper bound also keeps the cast lossless.
void setJobs(Options& o, const std::string& value) {
    const auto jobs = wholeNumber(value);
    if (!jobs || *jobs == 0 || *jobs > 1024) throw UsageError("-j takes a number of workers from 1 to 1024");
    o.jobs = static_cast<unsigned>(*jobs);
}

// Fractions such as 2.5 are allowed. realNumber lets negative numbers through, so the sign is
// tested here.
void setTimeout(Options& o, const std::string& value) {
    const auto seconds = realNumber(value);
    if (!seconds || *seconds <= 0) throw UsageError("--timeout takes a number of seconds above 0");
    o.timeout = *seconds;
}

void setShard(Options& o, const std::string& value) {
    const auto shard = shardOf(value);
    if (!shard) throw UsageError("--shard takes K/N, with 1 <= K <= N");
    o.shard = *shard;
}

void setBy(Options& o, const std::string& value) {
    if (value.empty()) throw UsageError("--by needs a tag name");
    o.by.push_back(value);
}

// A gate's value, read by `parse`; what is wrong with it is named after the
// option.
template <typename Parse>
auto gateValue(const char* option, Parse parse, const std::string& value) {
    // The return type follows `parse`, so one template serves gates of different types. Only a
    // GateValueError is turned into a UsageError, with the option put in front: "--min-accuracy
    // 98" is reported as "--min-accuracy: an accuracy is a fraction...".
    try {
        return parse(value);
    } catch (const GateValueError& error) {
        throw UsageError(std::string(option) + ": " + error.what());
    }
}

void setMinAccuracy(Options& o, const std::string& value) {
    o.gates.minAccuracy = gateValue("--min-accuracy", parseAccuracyGate, value);
}

void setMaxFailed(Options& o, const std::string& value) {
    o.gates.maxFailed = gateValue("--max-failed", parseFailedGate, value);
}

// Each use adds a gate, so several labels can have their own minimum in one run.
void setMinMedianScore(Options& o, const std::string& value) {
    o.gates.minMedianScore.push_back(gateValue("--min-median-score", parseMedianScoreGate, value));
}

// Help and version are answered in every invocation, whatever else is given.
constexpr OptionSpec kOptions[] = {
    {"-h", false, kEvery, setHelp},
    {"--help", false, kEvery, setHelp},
    {"--version", false, kEvery, setVersion},
    {"--ascii", false, kWords, setAscii},
    {"--resume", false, kRun, setResume},
    {"--force", false, kRun, setForce},
    {"--out", true, kRun, setOut},
    {"--progid", true, kRun, setProgId},
    {"-j", true, kRun, setJobs},
    {"--jobs", true, kRun, setJobs},
    {"--timeout", true, kRun, setTimeout},
    {"--shard", true, kRun, setShard},
    {"--by", true, kSumUp, setBy},
    {"--min-accuracy", true, kSumUp, setMinAccuracy},
    {"--max-failed", true, kSumUp, setMaxFailed},
    {"--min-median-score", true, kSumUp, setMinMedianScore},
    {"--report", true, kSumUp, setReport},
};

// Name, kind and mode must all match. An option of another mode is therefore as unknown as a
// misspelled one: "--out" after merge gives null. The pointer stays valid, since the table has
// static storage.
const OptionSpec* findOption(std::string_view name, bool takesValue, unsigned mode) {
    for (const OptionSpec& option : kOptions) {
        if (option.name == name && option.takesValue == takesValue && (option.modes & mode)) return &option;
    }
    return nullptr;
}

// A lone "-" and an empty argument count as inputs. "-2" does not, so a negative line number after
// words is treated as an option.
bool isInput(const std::string& argument) { return argument.empty() || argument[0] != '-' || argument == "-"; }

// An option with its value attached, --name=value or -j4; the value is
// empty and not given otherwise.
struct Spelled {
    std::string name;
    std::string value;
    // Tells "--out=", whose value is given and empty, from "--out", whose value is the next
    // argument.
    bool hasValue = false;
};

// Expects an argument that isInput has turned down, so it starts with '-' and has at least one
// more character.
Spelled spelled(const std::string& argument) {
    // Only the first '=' splits, so "--min-median-score=exact=70" keeps "exact=70" whole as the
    // value.
    if (const std::size_t eq = argument.find('='); argument.compare(0, 2, "--") == 0 && eq != std::string::npos)
        return {argument.substr(0, eq), argument.substr(eq + 1), true};
    // "-j4" becomes "-j" and "4"; the test of the second character keeps a long option such as
    // "--out" from being cut after two characters.
    if (argument.size() > 2 && argument[1] != '-') return {argument.substr(0, 2), argument.substr(2), true};
    return {argument, {}, false};
}

// The inputs each invocation needs, and the options that need others.
void checkInputs(unsigned mode, Options& o) {
    if (mode == kMerge) {
        if (o.inputs.empty()) throw UsageError("merge needs at least one results file");
    } else if (mode == kWords) {
        if (o.inputs.size() != 2) throw UsageError("words needs a results file and a manifest line");
        const auto line = wholeNumber(o.inputs[1]);
        if (!line || *line == 0)
            throw UsageError("words: a manifest line is a whole number from 1, not \"" + o.inputs[1] + "\"");
        // The number is stored beside the inputs, which still hold both arguments as text.
        o.wordsLine = *line;
    } else {
        if (o.inputs.size() != 1) throw UsageError("give exactly one manifest");
        if (o.resume && o.out.empty()) throw UsageError("--resume needs --out, the results file to complete");
        if (o.force && o.out.empty()) throw UsageError("--force needs --out, the results file to replace");
        // Reached only when --out is given, so --force and --resume without it are told about the
        // missing --out first.
        if (o.force && o.resume)
            throw UsageError("--resume goes on with the results file and --force replaces it: give one of them");
    }
}

}  // namespace

// An option that is not one of the invocation's is named as such before
// the argument after it can be taken for its value. Options that take a
// value take it as --name=value, --name value, -j4 or -j 4.
Options parseOptions(const std::vector<std::string>& arguments) {
    Options o;
    std::size_t i = 0;
    unsigned mode = kRun;
    // Only the first argument can name a mode. A manifest that is itself called "merge" can be
    // given as "./merge" or after "--".
    if (!arguments.empty() && (arguments[0] == "merge" || arguments[0] == "words")) {
        mode = arguments[0] == "merge" ? kMerge : kWords;
        o.merge = mode == kMerge;
        o.words = mode == kWords;
        i = 1;
    }
    // Set by the first "--"; from then on each argument is an input, even one that starts with '-'
    // or is another "--".
    bool onlyInputs = false;
    for (; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (onlyInputs || isInput(argument)) {
            o.inputs.push_back(argument);
        } else if (argument == "--") {
            onlyInputs = true;
        } else if (const OptionSpec* flag = findOption(argument, false, mode)) {
            // The argument is matched whole, before any splitting. "--resume=yes" misses here, and
            // its name "--resume" misses again below among the options that take a value, so it is
            // reported as unknown.
            flag->set(o, {});
        } else if (mode == kWords) {
            // No row for words takes a value, so an argument that is not one of its flags can be
            // refused without splitting it.
            throw UsageError("unknown option " + argument + " (words takes --ascii only)");
        } else {
            Spelled option = spelled(argument);
            const OptionSpec* known = findOption(option.name, true, mode);
            if (!known) throw UsageError("unknown option " + option.name);
            if (!option.hasValue) {
                if (i + 1 >= arguments.size()) throw UsageError("the option " + option.name + " needs a value");
                // The next argument is taken whatever it looks like, so "--max-failed -1" hands
                // "-1" to the gate's parser, which explains what is wrong. Advancing i keeps the
                // loop from reading it again.
                option.value = arguments[++i];
            }
            known->set(o, option.value);
        }
    }
    // Help and version lift only the checks on inputs and combinations; an unknown option or a bad
    // value beside them has already raised.
    if (!o.help && !o.version) checkInputs(mode, o);
    return o;
}

// The options and defaults in this text are written by hand: a change to kOptions, to a limit in a
// setter or to a default in Options must be repeated here.
std::string usageText(const std::string& program) {
    return "Usage: " + program +
           " [options] MANIFEST\n"
           "       " +
           program +
           " merge [options] RESULTS...\n"
           "       " +
           program +
           " words [--ascii] RESULTS LINE\n"
           "\n"
           "Runs every item of a manifest (a tab-separated table: operation, audio, text,\n"
           "expected, then tags) through the speech engine, in worker processes, and sums\n"
           "up the results; merge sums up results files of earlier runs; words shows the\n"
           "score of each word of the Assess item on manifest line LINE in a results file.\n"
           "\n"
           "Running:\n"
           "  --out FILE           write one JSON line per item to FILE, as items finish\n"
           "  --resume             keep the items already in --out and run the rest\n"
           "  --force              replace an --out file that holds results\n"
           "  --progid ID          the engine's ProgID (default VOKT_COM.VOKT)\n"
           "  -j, --jobs N         worker processes (default: one per core)\n"
           "  --timeout SECONDS    longest time one item may take (default 120)\n"
           "  --shard K/N          run items K, K+N, K+2N... only\n"
           "Summing up (both):\n"
           "  --by TAG             group the summary by this tag (may be repeated)\n"
           "  --report FILE.html   write an HTML report\n"
           "  --min-accuracy X     exit 1 when Recog accuracy is below X (0 to 1)\n"
           "  --max-failed N       exit 1 when more than N items did not end ok\n"
           "  --min-median-score LABEL=SCORE\n"
           "                       exit 1 when the median score of the Assess items\n"
           "                       labelled LABEL is below SCORE (may be repeated)\n"
           "Words:\n"
           "  --ascii              draw the score bars in plain ASCII (also when NO_COLOR is\n"
           "                       set or the locale is not UTF-8)\n"
           "Other:\n"
           "  -h, --help           print this help and exit\n"
           "  --version            print the version and exit\n"
           "\n"
           "Exit status: 0 done, 1 a gate failed, 2 nothing could run (options, manifest,\n"
           "engine, results or report file, results that do not fit together), 3 internal\n"
           "error, 130 interrupted. words: 0 shown, 2 bad options or an unreadable results\n"
           "file, 4 no result for LINE, 5 not an Assess item, 6 no words (the item did not\n"
           "end ok, or the engine gave none).\n";
}

}  // namespace vokt::eval
