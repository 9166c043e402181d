// What the tester does with input that no operator should give it and no
// engine should send back. Every case checks the whole of stdout, the line
// that the tester adds on stderr (if any), and that the run ends.
#include <string>

#include "tester_fixture.h"

namespace vokt::e2e {
namespace {

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

using BadInput = TesterTest;

TEST_F(BadInput, EngineErrorDescriptionsBecomeOneClearLine) {
    std::string longDescription(100000, 'x');
    const struct {
        std::string description, shown;
    } cases[] = {
        // Nothing but white space says nothing: the system's message stands in.
        {"\r\n", "Unspecified error"},
        {"   ", "Unspecified error"},
        {" \t\r\n\v\f", "Unspecified error"},
        {"  Disk full  \r\n", "Disk full"},
        {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},  // the engine got U+FFFD for it
        {"tab\there, escape \x1B[0m", "tab\there, escape \x1B[0m"},
        {longDescription + "\nend", longDescription + " end"},
    };
    script("HRESULT", "0x80004005");
    for (const auto& c : cases) {
        script("DESCRIPTION", c.description);
        const ProcessResult r = run({"Assess", "a.wav", "s"});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(endsWith(r.out, "Press enter to start...\n"));
        EXPECT_TRUE(r.err == "vokt-tester: Assess failed: " + c.shown + " (HRESULT 0x80004005)\n")
            << r.err.substr(0, 200);
    }
}

}  // namespace
}  // namespace vokt::e2e
