// What the tester does with answers that no engine should send back:
// malformed strings and error descriptions of every shape. Every case checks
// what the tester shows and that the run ends.
#include <string>

#include <vokt/test/tester_fixture.h>
#include <vokt/test/transcripts.h>

namespace vokt::e2e {
namespace {

using BadInput = TesterTest;

TEST_F(BadInput, MalformedStringsFromTheEngineArePrintedSafely) {
    std::string longText;  // one, two, three and four bytes a character, near the size an environment allows
    while (longText.size() < 120000) longText += "a\xC3\xA9\xE4\xBD\xA0\xF0\x9F\x8E\xA4";
    const std::string replacement = "\xEF\xBF\xBD";
    const struct {
        const char* setting;
        std::string value;
        const char* form;
        std::string shown;
    } results[] = {
        {"SENTENCE_UNITS", "DC00 D800", "normal", replacement + replacement},  // a pair the wrong way round
        {"SENTENCE_UNITS", "0041 D83C", "normal", "A" + replacement},          // cut after a high surrogate
        {"SENTENCE_UNITS", "D83C", "unterminated", replacement},               // what lies past the length is not read
        {"SENTENCE_UNITS", "FFFE FFFF 0000 0041", "normal", "\xEF\xBF\xBE\xEF\xBF\xBF"},
        {"SENTENCE", "", "unterminated", ""},
        {"SENTENCE", "", "huge", ""},
        {"SENTENCE_UNITS", "0041 0000 D800", "huge", ""},
        {"SENTENCE", longText, "normal", longText},
        {"SENTENCE", longText, "unterminated", longText},
    };
    const std::string list = file("list.txt", "x\n");
    for (const auto& result : results) {
        scriptSentence(result.setting, result.value, result.form);
        expectRecognitionShows(list, "1. x\n2. \n", result.shown, result.value.substr(0, 40) + " " + result.form);
    }
}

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
        EXPECT_EQ(r.out, assessOpening("a.wav", "s"));
        EXPECT_TRUE(r.err == "vokt-tester: Assess failed: " + c.shown + " (HRESULT 0x80004005)\n")
            << r.err.substr(0, 200);
    }
}

}  // namespace
}  // namespace vokt::e2e
