/*
 * Builds, by plain concatenation, the exact text of the tester's dialogues, so that a test can
 * compare whole outputs byte for byte. Each full transcript extends an opening, the part printed
 * before the result, so a test can also check a run that stops there. Results, scores and times
 * arrive as ready strings and go in unchanged. That also lets kAnyAnswer take the result's place,
 * after which answerIn recovers what the tester really printed there.
 */
#include <vokt/test/transcripts.h>

namespace vokt::e2e {

// Has no line break of its own, unlike kContinuePrompt, because what follows it differs between
// dialogues.
const std::string kStartPrompt = "Press enter to start...";
const std::string kContinuePrompt = "Press enter to continue...\n";

// Must stay below kContinuePrompt: strings in one file are constructed in the order of their
// definitions, and this one copies the other.
const std::string kUnknownTail =
    "Available functions are: RecordAndAssess, RecordAndRecog, Assess, Recog\n" + kContinuePrompt;

std::string unknownFunction(const std::string& name) { return "Unknown function: " + name + "\n" + kUnknownTail; }

std::string usage(const std::string& program) {
    std::string text;
    for (const char* form : {" RecordAndAssess recordTime sentence", " RecordAndRecog recordTime candidateSentenceList",
                             " Assess wavFilename sentence", " Recog wavFilename candidateSentenceList"})
        text += "Usage: " + program + form + "\n";
    return text;
}

// Numbers from 1 and ends every entry with a line break: {"one", ""} gives "1. one\n2. \n", and no
// lines give an empty text.
std::string listing(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text += std::to_string(i + 1) + ". " + lines[i] + "\n";
    return text;
}

std::string assessOpening(const std::string& wav, const std::string& sentence) {
    return "Test Record:\n"
           "This program will assess the wav file below according to the sentence\n"
           "Wav file: " +
           wav +
           "\n"
           "Sentence: " +
           sentence + "\n" + kStartPrompt + "\n";
}

std::string assessTranscript(const std::string& wav, const std::string& sentence, const std::string& score) {
    return assessOpening(wav, sentence) + "\nThe Score is " + score + "\n\n" + kContinuePrompt;
}

// Ends without a line break, so in the opening "Recording..." follows "pronunciation" on the same
// line.
std::string recordAndAssessInstruction(const std::string& sentence, const std::string& time) {
    return "Test RecordAndAssess:\n"
           "Please read \"" +
           sentence + "\" in " + time +
           " seconds, the program will assess it\n"
           "The score ranges between 0 to 100 point, higher one stands for better pronunciation";
}

std::string recordAndAssessOpening(const std::string& sentence, const std::string& time) {
    return recordAndAssessInstruction(sentence, time) + "Recording...\n";
}

std::string recordAndAssessTranscript(const std::string& sentence, const std::string& time, const std::string& score) {
    return recordAndAssessOpening(sentence, time) + "\n\nYour score is: " + score + "\n\n" + kContinuePrompt;
}

std::string recogHead(const std::string& list) {
    return "Test Recog:\n"
           "This program will recognize the wav file from the list below\n"
           "From " +
           list + "\n";
}

std::string recogOpening(const std::string& wav, const std::string& list, const std::string& entries) {
    return recogHead(list) + entries + "The wav file: " + wav + "\n" + kStartPrompt + "\n";
}

// Repeats the end of recogOpening, so a full transcript starts with that opening; change the two
// together.
std::string recogTail(const std::string& wav, const std::string& result) {
    return "The wav file: " + wav + "\n" + kStartPrompt + "\n\n\" " + wav + " \" is " + result + "\n\n" +
           kContinuePrompt;
}

std::string recogTranscript(const std::string& wav, const std::string& list, const std::string& entries,
                            const std::string& result) {
    return recogHead(list) + entries + recogTail(wav, result);
}

// Here "Recording..." directly follows the start prompt on its line, where recogOpening breaks the
// line.
std::string recordAndRecogOpening(const std::string& list, const std::string& entries, const std::string& time) {
    return "Test RecordAndRecog:\n"
           "From " +
           list + "\n" + entries + "Please read one of the sentence above in " + time +
           " second(s), and the program will recognize it.\n" + kStartPrompt + "Recording...\n";
}

std::string recordAndRecogTranscript(const std::string& list, const std::string& entries, const std::string& time,
                                     const std::string& result) {
    return recordAndRecogOpening(list, entries, time) + "\n\nThe sentence you read is: " + result + "\n\n" +
           kContinuePrompt;
}

// No dialogue prints a control character of its own, so this cannot be
// mistaken for the text around it.
const std::string kAnyAnswer = "\x01answer\x01";

// Splits the transcript at the first marker and returns what out holds between the two halves,
// possibly an empty string. Without a marker, or when the surrounding text differs, there is no
// answer.
std::optional<std::string> answerIn(const std::string& transcript, const std::string& out) {
    const std::size_t at = transcript.find(kAnyAnswer);
    if (at == std::string::npos) return std::nullopt;
    const std::string before = transcript.substr(0, at);
    const std::string after = transcript.substr(at + kAnyAnswer.size());
    // The size test comes first: it keeps the subtraction below from wrapping and the halves from
    // overlapping. With "ab" before and "bc" after, "abc" is refused, since 3 < 4.
    if (out.size() < before.size() + after.size() || out.compare(0, before.size(), before) != 0 ||
        out.compare(out.size() - after.size(), after.size(), after) != 0)
        return std::nullopt;
    return out.substr(before.size(), out.size() - before.size() - after.size());
}

std::string cutWarning(const std::string& list, int line) {
    return "vokt-tester: warning: candidate list \"" + list + "\", line " + std::to_string(line) +
           ": longer than 511 bytes; the listing stops here\n";
}

// The reason is expected without a line break, as one is added here.
std::string openWarning(const std::string& list, const std::string& reason) {
    return "vokt-tester: warning: cannot open candidate list \"" + list + "\": " + reason + "\n";
}

}  // namespace vokt::e2e
