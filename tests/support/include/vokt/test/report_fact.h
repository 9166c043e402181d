// A fact at the head of a vokt-eval HTML report, for the tests that read
// reports: header only, so that any suite can take it without the process
// fixtures.
#ifndef VOKT_TEST_REPORT_FACT_H
#define VOKT_TEST_REPORT_FACT_H

#include <string>

namespace vokt::test {

// The value of the fact `name`, as the page writes it but for the line
// breaks it allows (<wbr>), or "(no fact NAME)".
inline std::string reportFact(const std::string& html, const std::string& name) {
    const std::string open = "<dt>" + name + "</dt><dd>";
    const auto at = html.find(open);
    if (at == std::string::npos) return "(no fact " + name + ")";
    const auto start = at + open.size();
    std::string fact = html.substr(start, html.find("</dd>", start) - start);
    for (auto wbr = fact.find("<wbr>"); wbr != std::string::npos; wbr = fact.find("<wbr>", wbr)) fact.erase(wbr, 5);
    return fact;
}

}  // namespace vokt::test

#endif
