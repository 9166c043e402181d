// The words of a sentence as the pronunciation dictionary spells them: lower
// case, punctuation gone. Candidates and sentences are matched on these, so
// "Close the door!" and "close the door" are the same sentence.
#ifndef VOKT_REFERENCE_SENTENCE_WORDS_H
#define VOKT_REFERENCE_SENTENCE_WORDS_H

#include <string>
#include <string_view>
#include <vector>

namespace vokt::reference {

// Letters, digits, and apostrophes inside a word (typed or typographic) make
// words; everything else separates them, hyphens included. Bytes beyond
// ASCII are kept inside words so that an unknown word can be named as typed.
std::vector<std::string> sentenceWords(std::string_view utf8);

// The words joined by single blanks.
std::string joinWords(const std::vector<std::string>& words);

}  // namespace vokt::reference

#endif
