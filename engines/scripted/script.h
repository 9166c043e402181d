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
//                                   for ISpeechEngine (and IEngineDescription,
//                                   when offered); no: S_FALSE; none: the
//                                   interface is not there
//   SCRIPTED_ENGINE_MODEL           set (empty too): IEngineDescription is offered
//                                   and Describe answers this text; unset: the
//                                   interface is not there
//   SCRIPTED_ENGINE_MODEL_HRESULT   what Describe returns (default S_OK); when it
//                                   fails, no text is stored, and the
//                                   SCRIPTED_ENGINE_DESCRIPTION is left as error
//                                   information as the operations leave it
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
// (Describe has no in argument: "call Describe description=null").
// where a double is f64:<16 hex digits of its bits>, a string is null or
// u16:[<units in hex>], and a string out value starts as null or set.
#ifndef VOKT_SCRIPTED_SCRIPT_H
#define VOKT_SCRIPTED_SCRIPT_H

#include <optional>
#include <string>
#include <string_view>

#include <vokt/platform.h>

namespace scripted {

enum class SentenceForm { Normal, Unterminated, Huge };
enum class ErrorInfoSupport { Yes, No, None };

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
