/*
 * Carries the dialogue's text to the output and error streams and reads the operator's key
 * presses, flushing at each line end and before each wait.
 */
#include <vokt/tester/console.h>

#include <istream>
#include <ostream>

namespace vokt {

void Console::write(std::string_view text) { out_.write(text.data(), static_cast<std::streamsize>(text.size())); }

void Console::line(std::string_view text) {
    write(text);
    endLine();
}

void Console::endLine() {
    out_.put('\n');
    out_.flush();
}

void Console::waitForEnter() {
    out_.flush();
    // Takes a single character, and returns at once when the input has ended.
    if (in_.good()) in_.get();
}

void Console::promptToContinue() {
    endLine();
    line("Press enter to continue...");
    waitForEnter();
}

void Console::error(std::string_view text) {
    // Sends pending output first, so the message appears after the text it follows.
    out_.flush();
    err_ << "vokt-tester: ";
    err_.write(text.data(), static_cast<std::streamsize>(text.size()));
    err_ << '\n';
    err_.flush();
}

}  // namespace vokt
