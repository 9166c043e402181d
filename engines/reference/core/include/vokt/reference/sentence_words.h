// The words of a sentence as the pronunciation dictionary spells them: lower
// case, punctuation gone. Candidates and sentences are matched on these, so
// "Close the door!" and "close the door" are the same sentence. Each word is
// also kept as the sentence writes it, so that a word's score can name it
// as the operator typed it.
#ifndef VOKT_REFERENCE_SENTENCE_WORDS_H
#define VOKT_REFERENCE_SENTENCE_WORDS_H

#include <string>
#include <string_view>
#include <vector>

namespace vokt::reference {

struct SentenceWord {
    std::string word;     // as sentenceWords spells it
    std::string written;  // the same letters in the sentence's own case, its apostrophes as typed
};

// Letters, digits, and apostrophes inside a word (typed or typographic) make
// words; everything else separates them, hyphens included. Bytes beyond
// ASCII are kept inside words so that an unknown word can be named as typed.
std::vector<std::string> sentenceWords(std::string_view utf8);

// The same words, each beside its written form.
std::vector<SentenceWord> writtenWords(std::string_view utf8);

// The words joined by single blanks.
std::string joinWords(const std::vector<std::string>& words);

}  // namespace vokt::reference

#endif
