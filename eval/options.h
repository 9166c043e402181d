// vokt-eval's command line:
//
//   vokt-eval [options] MANIFEST
//   vokt-eval merge [options] RESULTS...
//   vokt-eval words [--ascii] RESULTS LINE
#ifndef VOKT_EVAL_OPTIONS_H
#define VOKT_EVAL_OPTIONS_H

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <vokt/eval/gates.h>

namespace vokt::eval {

struct Shard {
    unsigned index = 1;  // K, from 1
    unsigned count = 1;  // N
    // Whether the item numbered `ordinal` (from 1) is this shard's.
    bool holds(std::size_t ordinal) const { return (ordinal - 1) % count == index - 1; }
};

struct Options {
    bool merge = false;
    // words: the words of the result for manifest line wordsLine, from the
    // results file inputs[0]; ascii: drawn in plain ASCII.
    bool words = false;
    bool ascii = false;
    std::uint64_t wordsLine = 0;
    bool help = false;
    bool version = false;
    std::vector<std::string> inputs;  // the manifest, or the results files to merge
    std::string out;
    std::string progId = "VOKT_COM.VOKT";
    unsigned jobs = 0;  // 0: one per core
    double timeout = 120.0;
    bool resume = false;
    bool force = false;  // replace a results file that holds results
    Shard shard;
    std::vector<std::string> by;
    Gates gates;
    std::string report;
};

// What is wrong with a command line, as the user reads it ("unknown option
// --frobnicate"); the usage follows it.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The options of the command line (without the program); raises a
// UsageError when they are not ones the command takes.
Options parseOptions(const std::vector<std::string>& arguments);

std::string usageText(const std::string& program);

}  // namespace vokt::eval

#endif
