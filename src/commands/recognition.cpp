/*
 * Runs the two dialogues that recognize a sentence from a candidate list, one from a fresh
 * recording and one from a wave file. Each lists the candidates, waits for Enter, calls the engine
 * once and shows the sentence it returns. The listing is for the operator only: the engine
 * receives the file name, so a list that was cut or could not be opened still reaches it. An
 * engine exception leaves the dialogue before any result is printed.
 */
#include <vokt/tester/commands/recognition.h>

#include <vokt/bstr.h>

#include <vokt/engine/engine_operations.h>
#include <vokt/engine/engine_string.h>
#include <vokt/tester/commands/candidate_list.h>
#include <vokt/tester/console.h>
#include <vokt/tester/number_format.h>
#include <vokt/tester/record_time.h>

namespace vokt {
namespace {

// An absent result, or one that cannot be converted, shows as empty text.
std::string resultText(const UniqueBstr& result) { return fromEngineString(result.get()).value_or(std::string()); }

}  // namespace

void runRecordAndRecog(EngineOperations& engine, const std::string& recordTimeText,
                       const std::string& candidateSentenceList, Console& console) {
    const double recordTime = parseRecordTime(recordTimeText);
    console.line("Test RecordAndRecog:");
    // Declared before the result, so the result is released first and the
    // list closed after it.
    CandidateList list = openCandidateList(candidateSentenceList);
    listCandidates(list, console);
    console.write("Please read one of the sentence above in ");
    console.write(formatNumber(recordTime));
    // The prompt has no line end, so "Recording..." continues the same line of output. It still
    // appears in time because waitForEnter flushes first.
    console.write(" second(s), and the program will recognize it.\nPress enter to start...");
    console.waitForEnter();
    console.line("Recording...");

    const UniqueBstr result = engine.recordAndRecog(recordTime, candidateSentenceList);
    const std::string text = resultText(result);

    console.endLine();
    console.endLine();
    console.write("The sentence you read is: ");
    console.line(text);
    console.promptToContinue();
}

void runRecog(EngineOperations& engine, const std::string& wavFilename, const std::string& candidateSentenceList,
              Console& console) {
    console.line("Test Recog:");
    console.line("This program will recognize the wav file from the list below");
    // The list is a local that lives until the function returns, so its file stays open during the
    // engine call.
    CandidateList list = openCandidateList(candidateSentenceList);
    listCandidates(list, console);
    console.write("The wav file: ");
    console.line(wavFilename);
    console.line("Press enter to start...");
    console.waitForEnter();

    const UniqueBstr result = engine.recog(wavFilename, candidateSentenceList);
    const std::string text = resultText(result);

    console.endLine();
    console.write("\" ");
    console.write(wavFilename);
    // The blanks inside the quotes belong to the output format: w.wav is shown as " w.wav " with a
    // space on each side.
    console.write(" \" is ");
    console.line(text);
    console.promptToContinue();
}

}  // namespace vokt
