// Prints a dialogue of the tester as the tests expect it (transcripts.h), so
// that a script which runs an installed tester compares it with the same text
// as the suites:
//
//   vokt-test-transcript Recog WAV LIST RESULT [ENTRY...]
//   vokt-test-transcript Assess WAV SENTENCE SCORE
//
// Each ENTRY is a line of the list as it is listed, the empty one after a
// final line break included.
#include <cstdio>
#include <string>
#include <vector>

#include <vokt/test/transcripts.h>

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string text;
    if (args.size() >= 4 && args[0] == "Recog") {
        const std::vector<std::string> entries(args.begin() + 4, args.end());
        text = vokt::e2e::recogTranscript(args[1], args[2], vokt::e2e::listing(entries), args[3]);
    } else if (args.size() == 4 && args[0] == "Assess") {
        text = vokt::e2e::assessTranscript(args[1], args[2], args[3]);
    } else {
        std::fputs("usage: vokt-test-transcript Recog WAV LIST RESULT [ENTRY...]\n"
                   "       vokt-test-transcript Assess WAV SENTENCE SCORE\n",
                   stderr);
        return 2;
    }
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
        std::perror("vokt-test-transcript: cannot write the transcript to standard output");
        return 1;
    }
    return 0;
}
