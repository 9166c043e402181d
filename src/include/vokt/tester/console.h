// The console as the dialogues see it: standard input for the operator's
// presses of Enter, standard output for the dialogue, standard error for the
// tester's own warnings and errors.
#ifndef VOKT_CONSOLE_H
#define VOKT_CONSOLE_H

#include <iosfwd>
#include <string_view>

namespace vokt {

class Console {
public:
    Console(std::istream& in, std::ostream& out, std::ostream& err) noexcept : in_(in), out_(out), err_(err) {}

    // Text with no line feed and no flush of its own.
    void write(std::string_view text);
    // Text, a line feed, and a flush, so the line is on screen at once.
    void line(std::string_view text);
    // A line feed and a flush.
    void endLine();

    // Flushes standard output, so that a pending prompt is shown, then reads
    // exactly one character. Characters typed beyond it stay buffered for the
    // next wait; once input has ended or failed, waits return at once.
    void waitForEnter();

    // The common closing: ends an open line (or leaves an empty line after a
    // complete one), then "Press enter to continue..." and a wait.
    void promptToContinue();

    // One line on standard error. Standard output is flushed first so the two
    // streams stay in order when they share a terminal or a file.
    void error(std::string_view text);

    std::ostream& out() noexcept { return out_; }

private:
    std::istream& in_;
    std::ostream& out_;
    std::ostream& err_;
};

}  // namespace vokt

#endif
