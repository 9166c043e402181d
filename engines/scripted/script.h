// What the scripted engine does, as the test that runs it sets it through the
// environment, and what it writes to its call log.
//
//   SCRIPTED_ENGINE_LOG             file to append the call log to
//   SCRIPTED_ENGINE_CREATE_HRESULT  CreateInstance fails with this status
//   SCRIPTED_ENGINE_CREATE_NULL     "1": CreateInstance answers S_OK and no object
//   SCRIPTED_ENGINE_HRESULT         what every operation returns (default S_OK)
//   SCRIPTED_ENGINE_SCORE           the score stored: a decimal number (inf, nan
//                                   allowed) or 0x and 16 hex digits of its bits;
//                                   unset: no score is stored
//   SCRIPTED_ENGINE_SENTENCE        the sentence returned, as text
//   SCRIPTED_ENGINE_SENTENCE_UNITS  the sentence as UTF-16 units in hex ("0048 D800");
//                                   wins over the text; unset both: nothing stored
//   SCRIPTED_ENGINE_SENTENCE_FORM   normal, unterminated (the NUL unit after the
//                                   units overwritten) or huge (a length prefix of
//                                   0x3FFFFFFF units or more over a short string)
//   SCRIPTED_ENGINE_DESCRIPTION     error information set before returning (from
//                                   an operation, or from a failing CreateInstance)
//   SCRIPTED_ENGINE_ERROR_INFO      yes (default): ISupportErrorInfo answers S_OK
//                                   for ISpeechEngine (and IEngineDescription and
//                                   IWordScores, when offered); no: S_FALSE; none:
//                                   the interface is not there
//   SCRIPTED_ENGINE_MODEL           set (empty too): IEngineDescription is offered
//                                   and Describe answers this text; unset: the
//                                   interface is not there
//   SCRIPTED_ENGINE_MODEL_HRESULT   what Describe returns (default S_OK); when it
//                                   fails, no text is stored, and the
//                                   SCRIPTED_ENGINE_DESCRIPTION is left as error
//                                   information as the operations leave it
//   SCRIPTED_ENGINE_WORDS           set (empty too): IWordScores is offered; unset:
//                                   the interface is not there. Its words separated
//                                   by ";", each "word,score,start,end,kind[,heard]":
//                                   score, start and end read as SCRIPTED_ENGINE_SCORE
//                                   is (empty: 0); kind good, mispronounced, missing
//                                   or a decimal integer, sent as it is (empty: 0);
//                                   heard, when there (empty too), the text stored
//                                   for it, all after the fifth ","; without it,
//                                   null. A word holds no "," or ";"; empty entries
//                                   (an empty value, a final ";") are no words. An
//                                   Assess or RecordAndAssess whose HRESULT succeeds
//                                   keeps these as the last assessment's words; one
//                                   that fails keeps none
//   SCRIPTED_ENGINE_WORDS_HRESULT   what WordCount and Word return (default S_OK);
//                                   when it fails, nothing is stored; the
//                                   SCRIPTED_ENGINE_DESCRIPTION is left as error
//                                   information as Describe leaves it
//   SCRIPTED_ENGINE_WORD_COUNT      WordCount answers this integer (read as statuses
//                                   are, its low 32 bits: negative or huge too)
//                                   instead of the number of words kept
// When WORDS_HRESULT succeeds, Word answers E_INVALIDARG for an index that no
// kept word has, whatever WordCount says, and E_OUTOFMEMORY when its strings
// cannot be made. A null out parameter of either method stores nothing and
// is no error.
//
// Per wave file, so that one corpus mixes behaviours: a wave file whose name
// (without its folder) holds the text of one of these settings makes the
// call that gets it
//   SCRIPTED_ENGINE_CRASH_ON        end the process at once (abort)
//   SCRIPTED_ENGINE_HANG_ON         never return
//   SCRIPTED_ENGINE_FAIL_ON         fail with SCRIPTED_ENGINE_FAIL_HRESULT (default
//                                   0x80004005) and SCRIPTED_ENGINE_FAIL_DESCRIPTION
//                                   as its error information, if set
//   SCRIPTED_ENGINE_SLOW_ON         answer after SCRIPTED_ENGINE_SLOW_SECONDS
//                                   (default 1)
//   SCRIPTED_ENGINE_HOLD_ON         answer only once the file that
//                                   SCRIPTED_ENGINE_HOLD_UNTIL names exists (never,
//                                   when it is not set): a test holds the items
//                                   it wants unfinished for as long as it needs,
//                                   however slow the machine
//   SCRIPTED_ENGINE_SENTENCE_FROM_WAVE  "1": the sentence returned is the wave
//                                   file's name without its folder and extension
//
// Statuses are read as C integers (0x for hex). Log records, one a line:
//   create | destroy
//   call <operation> <in arguments> <out value's starting state>
// (Describe has no in argument: "call Describe description=null"; WordCount
// none either, and its count out value is nullptr or set: "call WordCount
// count=set"; Word logs its index alone, in decimal: "call Word index=-1").
// where a double is f64:<16 hex digits of its bits>, a string is null or
// u16:[<units in hex>], and a string out value starts as null or set.
#ifndef VOKT_SCRIPTED_SCRIPT_H
#define VOKT_SCRIPTED_SCRIPT_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vokt/platform.h>

namespace scripted {

enum class SentenceForm { Normal, Unterminated, Huge };
enum class ErrorInfoSupport { Yes, No, None };

// A word of SCRIPTED_ENGINE_WORDS, as IWordScores::Word gives it.
struct ScriptedWord {
    std::u16string word;
    double score = 0;
    double start = 0;
    double end = 0;
    LONG kind = 0;
    std::optional<std::u16string> heard;  // none: null
};

struct Script {
    std::optional<HRESULT> createHresult;
    bool createNull = false;
    HRESULT hresult = S_OK;
    std::optional<double> score;
    std::optional<std::u16string> sentence;
    SentenceForm sentenceForm = SentenceForm::Normal;
    std::optional<std::u16string> description;
    ErrorInfoSupport errorInfo = ErrorInfoSupport::Yes;
    std::optional<std::u16string> model;  // set: IEngineDescription is offered
    HRESULT modelHresult = S_OK;
    std::optional<std::vector<ScriptedWord>> words;  // set: IWordScores is offered
    HRESULT wordsHresult = S_OK;
    std::optional<LONG> wordCount;  // what WordCount answers instead of the words' number
};

// Read afresh at each use, so one process can run several scripts. With the
// wave file of an Assess or a Recog, the per-file settings apply too.
Script readScript(BSTR wavFilename = nullptr);

// Crashes, hangs or waits, when the settings say so for this wave file.
void misbehaveFor(BSTR wavFilename);

// Appends one record to the call log, when there is one. Best effort, like
// the write itself: a record that cannot be built for want of memory is
// dropped, so that an object's destructor can log too.
void logRecord(std::string_view record) noexcept;

std::string formatDouble(double value);
std::string formatString(BSTR s);

}  // namespace scripted

#endif
