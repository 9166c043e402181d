// A Recog item's expected sentence, checked against its candidate list
// before the run: an expected sentence that no line of the list holds can
// never be recognised, and would show up only after the run, as a
// misrecognition. The list is read as the tester lists it and the engine
// chooses from it: text mode (CR before LF dropped, byte 0x1A ending the
// file), one sentence a line, at most 511 bytes a line; a UTF-8 byte order
// mark is no part of the first sentence.
#ifndef VOKT_EVAL_CANDIDATE_CHECK_H
#define VOKT_EVAL_CANDIDATE_CHECK_H

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vokt::eval {

// Every line of a list file's bytes, as the listing shows them: empty ones
// too (they are no sentence), and no empty one after a final line feed.
std::vector<std::string> candidateLines(std::string_view bytes);

// The number of code points to insert, delete or replace to turn one text
// into the other.
std::size_t editDistance(std::string_view a, std::string_view b);

class CandidateCheck {
public:
    // Empty when `expected` is a sentence of the list at `path`, or when the
    // list cannot be read (its item then fails, saying so, when it runs);
    // otherwise what is wrong, e.g. `the expected sentence "hello" is not in
    // the candidate list "list.txt"; the closest candidate is "hello." (line 1)`.
    // `written` is the list's name as the manifest writes it. The lists last
    // read are kept, so that items of one list read it once.
    std::string fault(const std::string& path, const std::string& written, const std::string& expected);

private:
    struct List {
        bool readable = false;
        std::string encodingFault;
        std::vector<std::string> lines;  // every line, empty ones too, numbered from 1
    };
    const List& list(const std::string& path);

    std::map<std::string, List> lists_;
};

}  // namespace vokt::eval

#endif
