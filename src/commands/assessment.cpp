/*
 * Runs the two dialogues that end in a score, one for a fresh recording and one for a wave file.
 * Each prints its instructions, waits for Enter, calls the engine once and prints the score it
 * returns. An exception from the engine passes straight through, so neither the score nor the
 * closing prompt appears after a failure.
 */
#include <vokt/tester/commands/assessment.h>

#include <vokt/engine/engine_operations.h>
#include <vokt/tester/console.h>
#include <vokt/tester/number_format.h>
#include <vokt/tester/record_time.h>

namespace vokt {

void runRecordAndAssess(EngineOperations& engine, const std::string& recordTimeText, const std::string& sentence,
                        Console& console) {
    // The parsed number is both shown and sent to the engine, so the operator sees the value in
    // use: "2.50" is shown as 2.5.
    const double recordTime = parseRecordTime(recordTimeText);
    console.line("Test RecordAndAssess:");
    console.write("Please read \"");
    console.write(sentence);
    console.write("\" in ");
    console.write(formatNumber(recordTime));
    console.line(" seconds, the program will assess it");
    // The note is the only prompt before the wait, left open on its line.
    console.write("The score ranges between 0 to 100 point, higher one stands for better pronunciation");
    console.waitForEnter();
    console.line("Recording...");

    const double score = engine.recordAndAssess(recordTime, sentence);

    // The "Recording..." line is already ended, so these two calls leave two blank lines before
    // the score.
    console.endLine();
    console.endLine();
    console.write("Your score is: ");
    console.line(formatNumber(score));
    console.promptToContinue();
}

void runAssess(EngineOperations& engine, const std::string& wavFilename, const std::string& sentence,
               Console& console) {
    console.line("Test Record:");
    console.line("This program will assess the wav file below according to the sentence");
    console.write("Wav file: ");
    console.line(wavFilename);
    console.write("Sentence: ");
    console.line(sentence);
    console.line("Press enter to start...");
    console.waitForEnter();

    const double score = engine.assess(wavFilename, sentence);

    console.endLine();
    console.write("The Score is ");
    console.line(formatNumber(score));
    console.promptToContinue();
}

}  // namespace vokt
