#include "options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace vokt::eval {
namespace {

std::optional<unsigned long long> wholeNumber(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    if (errno == ERANGE) return std::nullopt;
    return value;
}

std::optional<double> realNumber(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<Shard> shardOf(const std::string& text) {
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos) return std::nullopt;
    const auto k = wholeNumber(text.substr(0, slash));
    const auto n = wholeNumber(text.substr(slash + 1));
    if (!k || !n || *n == 0 || *k == 0 || *k > *n || *n > 1000000) return std::nullopt;
    return Shard{static_cast<unsigned>(*k), static_cast<unsigned>(*n)};
}

// Whether `name` is an option that takes a value: those of a run, when
// running, and those of summing up, always.
bool takesValue(const std::string& name, bool running) {
    static const char* const kRunning[] = {"--out", "--progid", "-j", "--jobs", "--timeout", "--shard"};
    static const char* const kBoth[] = {"--by", "--min-accuracy", "--max-failed", "--min-median-score", "--report"};
    for (const char* known : kBoth)
        if (name == known) return true;
    if (running)
        for (const char* known : kRunning)
            if (name == known) return true;
    return false;
}

}  // namespace

ParsedOptions parseOptions(const std::vector<std::string>& arguments) {
    ParsedOptions parsed;
    Options& o = parsed.options;
    std::size_t i = 0;
    if (!arguments.empty() && arguments[0] == "merge") {
        o.merge = true;
        i = 1;
    } else if (!arguments.empty() && arguments[0] == "words") {
        o.words = true;
        i = 1;
    }
    auto fail = [&parsed](std::string message) {
        parsed.error = std::move(message);
        return parsed;
    };
    bool onlyInputs = false;
    for (; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        if (onlyInputs || name.empty() || name[0] != '-' || name == "-") {
            o.inputs.push_back(name);
            continue;
        }
        if (name == "--") {
            onlyInputs = true;
            continue;
        }
        if (name == "-h" || name == "--help") {
            o.help = true;
            continue;
        }
        if (name == "--version") {
            o.version = true;
            continue;
        }
        if (o.words) {
            if (name != "--ascii") return fail("unknown option " + name + " (words takes --ascii only)");
            o.ascii = true;
            continue;
        }
        if (name == "--resume" && !o.merge) {
            o.resume = true;
            continue;
        }
        if (name == "--force" && !o.merge) {
            o.force = true;
            continue;
        }
        // Every other option takes a value: --name=value, --name value, -j4 or -j 4.
        std::string value;
        bool hasValue = false;
        if (const std::size_t eq = name.find('='); name.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.erase(eq);
            hasValue = true;
        } else if (name.size() > 2 && name[1] != '-') {
            value = name.substr(2);
            name.erase(2);
            hasValue = true;
        }
        const bool running = !o.merge;
        // An option that is not one of ours is named as such, before the
        // argument after it can be taken for its value.
        if (!takesValue(name, running)) return fail("unknown option " + name);
        if (!hasValue) {
            if (i + 1 >= arguments.size()) return fail("the option " + name + " needs a value");
            value = arguments[++i];
        }
        if (name == "--out" && running) {
            o.out = value;
        } else if (name == "--progid" && running) {
            if (value.empty()) return fail("--progid needs a ProgID");
            o.progId = value;
        } else if ((name == "-j" || name == "--jobs") && running) {
            const auto jobs = wholeNumber(value);
            if (!jobs || *jobs == 0 || *jobs > 1024) return fail("-j takes a number of workers from 1 to 1024");
            o.jobs = static_cast<unsigned>(*jobs);
        } else if (name == "--timeout" && running) {
            const auto seconds = realNumber(value);
            if (!seconds || *seconds <= 0) return fail("--timeout takes a number of seconds above 0");
            o.timeout = *seconds;
        } else if (name == "--shard" && running) {
            const auto shard = shardOf(value);
            if (!shard) return fail("--shard takes K/N, with 1 <= K <= N");
            o.shard = *shard;
        } else if (name == "--by") {
            if (value.empty()) return fail("--by needs a tag name");
            o.by.push_back(value);
        } else if (name == "--min-accuracy") {
            std::string error;
            o.gates.minAccuracy = parseAccuracyGate(value, error);
            if (!o.gates.minAccuracy) return fail("--min-accuracy: " + error);
        } else if (name == "--max-failed") {
            std::string error;
            o.gates.maxFailed = parseFailedGate(value, error);
            if (!o.gates.maxFailed) return fail("--max-failed: " + error);
        } else if (name == "--min-median-score") {
            std::string error;
            const std::optional<MedianScoreGate> gate = parseMedianScoreGate(value, error);
            if (!gate) return fail("--min-median-score: " + error);
            o.gates.minMedianScore.push_back(*gate);
        } else if (name == "--report") {
            o.report = value;
        } else {
            return fail("unknown option " + name);
        }
    }
    if (o.help || o.version) return parsed;
    if (o.merge) {
        if (o.inputs.empty()) return fail("merge needs at least one results file");
    } else if (o.words) {
        const auto line = o.inputs.size() == 2 ? wholeNumber(o.inputs[1]) : std::nullopt;
        if (o.inputs.size() != 2) return fail("words needs a results file and a manifest line");
        if (!line || *line == 0)
            return fail("words: a manifest line is a whole number from 1, not \"" + o.inputs[1] + "\"");
        o.wordsLine = *line;
    } else {
        if (o.inputs.size() != 1) return fail("give exactly one manifest");
        if (o.resume && o.out.empty()) return fail("--resume needs --out, the results file to complete");
        if (o.force && o.out.empty()) return fail("--force needs --out, the results file to replace");
        if (o.force && o.resume)
            return fail("--resume goes on with the results file and --force replaces it: give one of them");
    }
    return parsed;
}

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
