/*
 * Picks the evaluator program for a test, writes its input and turns its output into values to
 * compare. SetUp settles the program path, manifest writes the input table along with stub audio
 * files, and results reads the output back one JSON line at a time through field, a plain text
 * search rather than a JSON parser. resultsByLine then keys those lines by manifest line number.
 */
#include "eval_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace vokt::e2e {

// The value comes back as raw text: a string keeps its quotes and escapes, a number or word ends
// before the next comma or closing brace, and an absent key gives an empty string.
std::string ResultLine::field(const std::string& key) const {
    const std::string start = "\"" + key + "\":";
    const std::size_t at = text.find(start);
    if (at == std::string::npos) return {};
    std::size_t p = at + start.size();
    std::size_t end = p;
    if (p < text.size() && text[p] == '"') {
        for (end = p + 1; end < text.size() && text[end] != '"'; ++end)
            if (text[end] == '\\') ++end;
        ++end;
    } else {
        end = text.find_first_of(",}", p);
    }
    return text.substr(p, end - p);
}

void EvalTest::SetUp() {
    TesterTest::SetUp();
    const char* eval = std::getenv("VOKT_E2E_EVAL");
    tester_ = eval != nullptr && *eval != '\0' ? eval : VOKT_E2E_DEFAULT_EVAL;
    if (onWine()) tester_ = std::filesystem::absolute(tester_).string();
    program_ = forTester(tester_);
}

std::string EvalTest::manifest(const std::vector<std::string>& rows, const std::string& name) {
    std::string text = "operation\taudio\ttext\texpected\tvoice\n";
    for (const std::string& row : rows) {
        text += row + "\n";
        const std::size_t tab = row.find('\t');
        if (tab == std::string::npos || row[0] == '#') continue;
        const std::string audio = row.substr(tab + 1, row.find('\t', tab + 1) - tab - 1);
        // Names that start with "missing" get no file, so a run can meet absent audio.
        if (audio.compare(0, 7, "missing") != 0 && !audio.empty()) file(audio, "RIFF");
    }
    return file(name, text);
}

std::vector<ResultLine> EvalTest::results(const std::string& name) const {
    std::vector<ResultLine> lines;
    std::istringstream in(readFile(hostPath(name)));
    for (std::string text; std::getline(in, text);) {
        ResultLine line;
        line.text = text;
        const std::string number = line.field("line");
        line.line = number.empty() ? -1 : std::atol(number.c_str());
        line.status = line.field("status");
        if (line.status.size() >= 2) line.status = line.status.substr(1, line.status.size() - 2);
        lines.push_back(line);
    }
    return lines;
}

std::map<long, ResultLine> EvalTest::resultsByLine(const std::string& name) const {
    std::map<long, ResultLine> byLine;
    for (const ResultLine& line : results(name)) {
        // A duplicate fails the test without ending it, and the later line replaces the earlier
        // one.
        EXPECT_EQ(byLine.count(line.line), 0u) << "line " << line.line << " is in the results twice";
        byLine[line.line] = line;
    }
    return byLine;
}

}  // namespace vokt::e2e
