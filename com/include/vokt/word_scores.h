// Each word's score for the last assessment: an optional interface beside
// the contract, which a client finds by QueryInterface on the engine object
// with kWordScoresIid. An engine that does not offer it (QueryInterface
// answers E_NOINTERFACE) is an ordinary engine whose callers get the
// sentence's score only.
//
// The words belong to the last Assess or RecordAndAssess on that object. A
// call that succeeds replaces them with the words of its text, in the order
// written; a call that fails leaves none, so that a caller never takes the
// words of an earlier sentence for the sentence that failed. Recog and
// RecordAndRecog leave them as they are. An object called from several
// threads answers for whichever assessment ended last.
//
// Both methods fail as the operations do, with an HRESULT and error
// information for the calling thread (ISupportErrorInfo answers S_OK for
// kWordScoresIid). The caller owns every BSTR stored; each out parameter
// starts as null or zero, and a null out parameter is E_POINTER.
#ifndef VOKT_WORD_SCORES_H
#define VOKT_WORD_SCORES_H

#include <vokt/platform.h>

namespace vokt {

// {CC22CD39-299C-42BA-BC67-4095A85B91E5}
inline constexpr IID kWordScoresIid = {0xCC22CD39, 0x299C, 0x42BA, {0xBC, 0x67, 0x40, 0x95, 0xA8, 0x5B, 0x91, 0xE5}};

// What became of a word, as IWordScores::Word gives it in `kind`.
inline constexpr LONG kWordSaidWell = 0;       // said as written
inline constexpr LONG kWordMispronounced = 1;  // said, but not as written
inline constexpr LONG kWordMissing = 2;        // not said at all

}  // namespace vokt

struct IWordScores : IUnknown {
    // How many words the last assessment's text has: 0 when there was no
    // assessment yet, or the last one failed.
    virtual HRESULT STDMETHODCALLTYPE WordCount(LONG* count) = 0;
    // Word `index` (from 0, below WordCount's answer; E_INVALIDARG
    // otherwise) of the last assessment:
    //   word   the word as written in the text
    //   score  how well it was said, 0 to 100
    //   start  where it begins in the audio, in seconds from its start
    //   end    where it ends (start <= end); a missing word's span is
    //          where it was looked for
    //   kind   kWordSaidWell, kWordMispronounced or kWordMissing
    //   heard  for a mispronounced word, what was heard in its place, when
    //          the engine can tell and it differs from the word; otherwise
    //          null
    virtual HRESULT STDMETHODCALLTYPE Word(LONG index, BSTR* word, double* score, double* start, double* end,
                                           LONG* kind, BSTR* heard) = 0;
};

#endif
