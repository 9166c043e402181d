/*
 * Builds the complete texts expected from the tester's dialogues and warnings, so that tests can
 * compare whole outputs for equality. Arguments are inserted exactly as given, and lines end in LF
 * alone. A change of wording, spacing or line breaks here changes what the tests demand.
 */
#include <vokt/test/transcripts.h>

namespace vokt::e2e {

const std::string kUnknownTail =
    "Available functions are: RecordAndAssess, RecordAndRecog, Assess, Recog\nPress enter to continue...\n";

// One line for each of the four forms, with the program named in each: usage("t") starts with
// "Usage: t RecordAndAssess recordTime sentence".
std::string usage(const std::string& program) {
    std::string text;
    for (const char* form : {" RecordAndAssess recordTime sentence", " RecordAndRecog recordTime candidateSentenceList",
                             " Assess wavFilename sentence", " Recog wavFilename candidateSentenceList"})
        text += "Usage: " + program + form + "\n";
    return text;
}

// The score is text, so the caller decides its digits, for example "87.5".
std::string assessTranscript(const std::string& wav, const std::string& sentence, const std::string& score) {
    return "Test Record:\n"
           "This program will assess the wav file below according to the sentence\n"
           "Wav file: " +
           wav +
           "\n"
           "Sentence: " +
           sentence +
           "\n"
           "Press enter to start...\n"
           "\n"
           "The Score is " +
           score +
           "\n"
           "\n"
           "Press enter to continue...\n";
}

// No line break is expected between "pronunciation" and "Recording...": the two literals join into
// one line.
std::string recordAndAssessTranscript(const std::string& sentence, const std::string& time, const std::string& score) {
    return "Test RecordAndAssess:\n"
           "Please read \"" +
           sentence + "\" in " + time +
           " seconds, the program will assess it\n"
           "The score ranges between 0 to 100 point, higher one stands for better pronunciation"
           "Recording...\n"
           "\n\n"
           "Your score is: " +
           score +
           "\n"
           "\n"
           "Press enter to continue...\n";
}

// Ends right before the list's entries, so a test can put its own listing between this and
// recogTail.
std::string recogHead(const std::string& list) {
    return "Test Recog:\n"
           "This program will recognize the wav file from the list below\n"
           "From " +
           list + "\n";
}

std::string recogTail(const std::string& wav, const std::string& result) {
    return "The wav file: " + wav +
           "\n"
           "Press enter to start...\n"
           "\n"
           "\" " +
           wav + " \" is " + result +
           "\n"
           "\n"
           "Press enter to continue...\n";
}

// Entries go in without a separator and must bring their own line ends, as in "1. one\n2. two\n3.
// \n".
std::string recogTranscript(const std::string& wav, const std::string& list, const std::string& entries,
                            const std::string& result) {
    return recogHead(list) + entries + recogTail(wav, result);
}

// Here too "Recording..." follows the prompt "Press enter to start..." on the same line.
std::string recordAndRecogTranscript(const std::string& list, const std::string& entries, const std::string& time,
                                     const std::string& result) {
    return "Test RecordAndRecog:\n"
           "From " +
           list + "\n" + entries + "Please read one of the sentence above in " + time +
           " second(s), and the program will recognize it.\n"
           "Press enter to start..."
           "Recording...\n"
           "\n\n"
           "The sentence you read is: " +
           result +
           "\n"
           "\n"
           "Press enter to continue...\n";
}

std::string cutWarning(const std::string& list, int line) {
    return "vokt-tester: warning: candidate list \"" + list + "\", line " + std::to_string(line) +
           ": longer than 511 bytes; the listing stops here\n";
}

std::string openWarning(const std::string& list, const std::string& reason) {
    return "vokt-tester: warning: cannot open candidate list \"" + list + "\": " + reason + "\n";
}

}  // namespace vokt::e2e
