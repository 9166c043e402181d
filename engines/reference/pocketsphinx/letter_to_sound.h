// Pronunciations for words that the dictionary lacks, from espeak-ng's
// letter-to-sound rules for US English, in the acoustic model's phones.
//
// espeak-ng keeps its state in globals: the library is initialised once per
// process and every call into it is serialised, whichever engine object or
// thread makes it.
#ifndef VOKT_REFERENCE_POCKETSPHINX_LETTER_TO_SOUND_H
#define VOKT_REFERENCE_POCKETSPHINX_LETTER_TO_SOUND_H

#include <optional>
#include <string>
#include <string_view>

#include <vokt/reference/pocketsphinx/alignment.h>

namespace vokt::reference::pocketsphinx {

// The model's phones for `word` (lower case, as sentenceWords spells it);
// none for a word that is not written in Latin letters and digits, or when
// espeak-ng is unusable.
std::optional<Pronunciation> letterToSound(const std::string& word);

// espeak-ng's phoneme mnemonics (phonemes separated by '_', words by blanks,
// stress and length marks anywhere) in the model's phones; none when a
// phoneme has no counterpart or nothing is left.
std::optional<Pronunciation> modelPhones(std::string_view espeakPhonemes);

// Whether every character of `word` is an ASCII or Latin-script letter, a
// digit or an apostrophe: the words that English spelling rules can read.
bool isLatinWord(std::string_view word);

}  // namespace vokt::reference::pocketsphinx

#endif
