/*
 * Exercises the command line through parseOptions alone, with argument lists written out in place,
 * so no file has to exist. Accepted command lines are checked field by field, and refused ones by
 * the full text of the message, which usageError turns from an exception into a string. The usage
 * text and the way a Shard divides items are checked directly.
 */
#include "options.h"

#include <gtest/gtest.h>

namespace vokt::eval {
namespace {

// What parseOptions says is wrong with the arguments; empty when nothing is.
std::string usageError(const std::vector<std::string>& arguments) {
    // The parsed Options are dropped, as only the message matters. An exception of another type is
    // not caught and makes the test fail.
    try {
        parseOptions(arguments);
    } catch (const UsageError& error) {
        return error.what();
    }
    return {};
}

// One long command line mixes the spellings a value can have, attached with '=', attached to a
// short option, or as the next argument, so that each has to leave the loop at the right place for
// the one after it.
TEST(Options, ValuesInEitherFormAndTheDefaults) {
    const Options defaults = parseOptions({"m.tsv"});
    EXPECT_EQ(defaults.progId, "VOKT_COM.VOKT");
    EXPECT_EQ(defaults.jobs, 0u);
    EXPECT_EQ(defaults.timeout, 120.0);
    EXPECT_EQ(defaults.shard.count, 1u);

    // The closing "--" is what lets "-odd.tsv" pass as the manifest; without it the name would be
    // read as the option "-o".
    const Options o = parseOptions({"--out=r.jsonl", "-j4", "--timeout", "2.5", "--shard", "2/3", "--by", "voice",
                                    "--by=speaker", "--resume", "--progid", "X.Y", "--min-accuracy", "0.98",
                                    "--max-failed=0", "--report", "r.html", "--", "-odd.tsv"});
    EXPECT_EQ(o.out, "r.jsonl");
    EXPECT_EQ(o.jobs, 4u);
    EXPECT_EQ(o.timeout, 2.5);
    EXPECT_EQ(o.shard.index, 2u);
    EXPECT_EQ(o.shard.count, 3u);
    // Both spellings of --by add to the same list, in the order given.
    EXPECT_EQ(o.by, (std::vector<std::string>{"voice", "speaker"}));
    EXPECT_TRUE(o.resume);
    EXPECT_FALSE(o.force);
    // --force needs a parse of its own, since together with the --resume above it would be
    // refused.
    EXPECT_TRUE(parseOptions({"--out", "o", "--force", "m"}).force);
    EXPECT_EQ(o.progId, "X.Y");
    EXPECT_EQ(o.gates.minAccuracy, 0.98);
    EXPECT_EQ(o.gates.maxFailed, 0u);
    EXPECT_EQ(o.report, "r.html");
    // The "--" itself is not kept among the inputs.
    EXPECT_EQ(o.inputs, std::vector<std::string>{"-odd.tsv"});

    // The flag stands between the two inputs to show that options and inputs may come in any
    // order.
    const Options words = parseOptions({"words", "a.jsonl", "--ascii", "12"});
    EXPECT_TRUE(words.words);
    EXPECT_TRUE(words.ascii);
    EXPECT_EQ(words.wordsLine, 12u);
    EXPECT_EQ(words.inputs, (std::vector<std::string>{"a.jsonl", "12"}));
    const Options merge = parseOptions({"merge", "--by", "voice", "a.jsonl", "b.jsonl"});
    EXPECT_TRUE(merge.merge);
    EXPECT_EQ(merge.inputs, (std::vector<std::string>{"a.jsonl", "b.jsonl"}));
}

// Each row breaks one rule and gives the whole message expected, so rewording a message in the
// parser or in the gate parsers means changing its row here. Several rows also fix which fault is
// named first: "--frobnicate --out o m" must blame --frobnicate, not take "--out" for its value.
TEST(Options, MistakesAreNamed) {
    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{}, "give exactly one manifest"},
        {{"a.tsv", "b.tsv"}, "give exactly one manifest"},
        {{"--out"}, "the option --out needs a value"},
        {{"-j", "0", "m"}, "-j takes a number of workers from 1 to 1024"},
        {{"-j", "x", "m"}, "-j takes a number of workers from 1 to 1024"},
        {{"--timeout", "0", "m"}, "--timeout takes a number of seconds above 0"},
        {{"--timeout", "1s", "m"}, "--timeout takes a number of seconds above 0"},
        {{"--shard", "0/3", "m"}, "--shard takes K/N, with 1 <= K <= N"},
        {{"--shard", "4/3", "m"}, "--shard takes K/N, with 1 <= K <= N"},
        {{"--shard", "3", "m"}, "--shard takes K/N, with 1 <= K <= N"},
        {{"--min-accuracy", "98", "m"},
         "--min-accuracy: an accuracy is a fraction from 0 to 1, such as 0.98, not \"98\""},
        {{"--max-failed", "-1", "m"}, "--max-failed: a count of items is a whole number, such as 0, not \"-1\""},
        {{"--min-median-score", "70", "m"},
         "--min-median-score: a median score gate is LABEL=SCORE, such as exact=70, not \"70\""},
        {{"--resume", "m"}, "--resume needs --out, the results file to complete"},
        {{"--force", "m"}, "--force needs --out, the results file to replace"},
        {{"--out", "o", "--force", "--resume", "m"},
         "--resume goes on with the results file and --force replaces it: give one of them"},
        {{"merge", "--force", "a.jsonl"}, "unknown option --force"},
        {{"--frobnicate", "1", "m"}, "unknown option --frobnicate"},
        {{"--frobnicate"}, "unknown option --frobnicate"},
        {{"--frobnicate", "--out", "o", "m"}, "unknown option --frobnicate"},
        {{"--frobnicate=1", "m"}, "unknown option --frobnicate"},
        {{"-x", "m"}, "unknown option -x"},
        {{"-x4", "m"}, "unknown option -x"},
        {{"--resume=yes", "--out", "o", "m"}, "unknown option --resume"},
        {{"merge", "--shard", "1/2", "a.jsonl"}, "unknown option --shard"},
        {{"merge"}, "merge needs at least one results file"},
        {{"merge", "--out", "x", "a.jsonl"}, "unknown option --out"},
        {{"merge", "--resume", "a.jsonl"}, "unknown option --resume"},
        {{"words"}, "words needs a results file and a manifest line"},
        {{"words", "a.jsonl"}, "words needs a results file and a manifest line"},
        {{"words", "a.jsonl", "2", "3"}, "words needs a results file and a manifest line"},
        {{"words", "a.jsonl", "0"}, "words: a manifest line is a whole number from 1, not \"0\""},
        {{"words", "a.jsonl", "-2"}, "unknown option -2 (words takes --ascii only)"},
        {{"words", "a.jsonl", "12x"}, "words: a manifest line is a whole number from 1, not \"12x\""},
        {{"words", "--out", "x", "a.jsonl", "2"}, "unknown option --out (words takes --ascii only)"},
    };
    // All rows share this one check, so the arguments are printed on failure to show which row it
    // was.
    for (const auto& c : cases) EXPECT_EQ(usageError(c.args), c.error) << ::testing::PrintToString(c.args);
}

// The rows would fail without these flags or come close to it: "--version" alone has no manifest,
// and "merge --version" has no results file. Both flags may be set at once; the parser does not
// choose between them.
TEST(Options, HelpAndVersionAnswerWhateverElseIsGiven) {
    const struct {
        std::vector<std::string> args;
        bool help;
        bool version;
    } cases[] = {
        {{"--version"}, false, true},          {{"--version", "a.tsv", "b.tsv"}, false, true},
        {{"merge", "--version"}, false, true}, {{"-h"}, true, false},
        {{"--help", "--version"}, true, true},
    };
    for (const auto& c : cases) {
        const Options o = parseOptions(c.args);
        EXPECT_EQ(o.help, c.help) << ::testing::PrintToString(c.args);
        EXPECT_EQ(o.version, c.version) << ::testing::PrintToString(c.args);
    }
    // The search includes the indent and the line end, so it also fixes the column where the
    // description starts.
    EXPECT_NE(usageText("vokt-eval").find("  --version            print the version and exit\n"), std::string::npos);
}

// For shard 2/3, holds asks whether (ordinal - 1) % 3 equals 1: ordinals 2, 5 and 8 give 1, 4 and
// 7, each with remainder 1.
TEST(Options, AShardHoldsEveryNthItemFromItsOwn) {
    const Shard second{2, 3};
    std::vector<std::size_t> held;
    for (std::size_t ordinal = 1; ordinal <= 9; ++ordinal)
        if (second.holds(ordinal)) held.push_back(ordinal);
    // The parentheres around the vector are needed because the preprocessor would otherwise split
    // the macro's arguments at the commas inside the braces.
    EXPECT_EQ(held, (std::vector<std::size_t>{2, 5, 8}));
    // With a count of 1 the remainder is 0 for each ordinal, so the default shard holds the whole
    // manifest.
    EXPECT_TRUE((Shard{1, 1}.holds(7)));
}

}  // namespace
}  // namespace vokt::eval
