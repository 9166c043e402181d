// What only the Windows build under Wine can show: the platform's own class
// registration written by regsvr32, text mode on the standard streams and on
// the candidate list, file sharing, and text in a double-byte code page.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <vokt/test/tester_fixture.h>
#include <vokt/test/transcripts.h>

namespace vokt::e2e {
namespace {

const std::string kClsid = VOKT_E2E_ENGINE_CLSID;

std::string crlf(const std::string& text) {
    std::string bytes;
    for (const char c : text) {
        if (c == '\n') bytes += '\r';
        bytes += c;
    }
    return bytes;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class Windows : public TesterTest {
protected:
    void SetUp() override {
        TesterTest::SetUp();
        ASSERT_TRUE(onWine()) << "these cases are for the Windows build under Wine";
    }

    // The default value of a key, or `name`, as reg query shows it.
    static std::string regValue(const std::string& name, const std::string& value) {
        return "    " + name + "    REG_SZ    " + value + "\n";
    }
};

TEST_F(Windows, RegsvrWritesTheEngineUnderItsProgIdAndRemovesItAgain) {
    const std::string classKey = "HKCR\\CLSID\\" + kClsid;
    const struct {
        std::string key;
        std::string value;
    } keys[] = {
        {"HKCR\\VOKT_COM.VOKT\\CLSID", regValue("(Default)", kClsid)},
        {classKey + "\\ProgID", regValue("(Default)", "VOKT_COM.VOKT")},
        {classKey + "\\InprocServer32", regValue("(Default)", forTester(engine_))},
        {classKey + "\\InprocServer32", regValue("ThreadingModel", "Apartment")},
    };
    for (const auto& k : keys) {
        const ProcessResult r = runPlatformCommand({"reg", "query", k.key});
        EXPECT_TRUE(contains(r.out, k.value)) << k.key << ":\n" << r.out;
    }

    registerAs(Registration::Nothing);
    for (const std::string& key : {std::string("HKCR\\VOKT_COM.VOKT"), classKey}) {
        const ProcessResult r = runPlatformCommand({"reg", "query", key}, false);
        EXPECT_NE(r.status, 0) << key << " is still there:\n" << r.out;
    }
    // Unregistering what is not registered succeeds, as an uninstaller that
    // runs twice expects.
    runPlatformCommand({"regsvr32", "/u", "/s", forTester(engine_)});
}

TEST_F(Windows, StandardOutputAndErrorEndLinesWithCrLf) {
    script("HRESULT", "0x80004005");
    script("DESCRIPTION", "the engine gave up");
    ProcessSpec s = spec({"Assess", "a.wav", "s"});
    s.textModeOutput = false;  // the bytes as they reached the file
    const ProcessResult r = runProcess(s);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, crlf(assessOpening("a.wav", "s")));
    EXPECT_EQ(r.err, crlf("vokt-tester: Assess failed: the engine gave up (HRESULT 0x80004005)\n"));
}

TEST_F(Windows, TheListIsReadInTheCRuntimesTextMode) {
    // CR directly before LF goes, any other CR stays, 0x1A ends the text: the
    // rules that the POSIX build applies itself.
    const struct {
        std::string bytes;
        std::vector<std::string> lines;  // as listed
    } lists[] = {
        {"one\r\ntwo\r\n", {"one", "two", ""}},
        {"a\r\r\nb\rc\n", {"a\r", "b\rc", ""}},
        {"shown\n\x1Ahidden\n", {"shown", ""}},
        {"", {""}},
        {"\r\n", {"", ""}},
    };
    script("SENTENCE", "one");
    for (const auto& l : lists) {
        const std::string list = file("list.txt", l.bytes);
        const ProcessResult r = run({"Recog", "a.wav", list});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, recogTranscript("a.wav", list, listing(l.lines), "one"));
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(Windows, AnotherProcessMayWriteTheListWhileTheDialogueHoldsItOpen) {
    const std::string list = file("list.txt", "one\r\n");
    script("SENTENCE", "one");
    RunningProcess process(spec({"Recog", "a.wav", list}, Input::Pipe));
    ASSERT_TRUE(process.waitForOutput([](const std::string& out) { return contains(out, kStartPrompt + "\n"); }));
    // cmd opens the file for writing; a list held without write sharing would
    // make that a sharing violation and leave the file as it was.
    runPlatformCommand({"cmd", "/c", "echo added>>" + list});
    EXPECT_EQ(readFile(hostPath("list.txt")), "one\r\nadded\r\n");
    process.type("\n\n");
    const ProcessResult r = process.wait();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, recogTranscript("a.wav", list, listing({"one", ""}), "one"));
}

TEST_F(Windows, ChineseTextCrossesBothWaysInCodePage936) {
    // Wine takes the code page from the locale: zh_CN gives 936 (GBK). The
    // test passes UTF-8 as any Linux program would; the tester gets GBK bytes
    // in its arguments, the engine UTF-16, and the result comes back in GBK.
    const char* locales = std::getenv("VOKT_WINE_LOCALES");
    ASSERT_NE(locales, nullptr);
    setEnv("LOCPATH", std::string(locales));
    setEnv("LANG", std::string("zh_CN.UTF-8"));

    const std::string helloWorld = "\xE4\xBD\xA0\xE5\xA5\xBD\xEF\xBC\x8C\xE4\xB8\x96\xE7\x95\x8C";  // 你好，世界
    const std::string helloWorldGbk = "\xC4\xE3\xBA\xC3\xA3\xAC\xCA\xC0\xBD\xE7";
    script("SCORE", "95");
    const ProcessResult assess = run({"RecordAndAssess", "3", helloWorld});
    EXPECT_EQ(assess.status, 0) << assess.err;
    EXPECT_EQ(assess.out, recordAndAssessTranscript(helloWorldGbk, "3", "95"));
    EXPECT_EQ(engineLog(), createCallDestroy("call RecordAndAssess recordTime=" + f64(3) +
                                             " sentence=u16:[4F60 597D FF0C 4E16 754C] score=" + f64(0.0)));

    // A file name in the code page reaches the file system, and the list's
    // own bytes are listed as they are.
    std::filesystem::remove(log_);
    file("\xE5\x80\x99\xE9\x80\x89.txt",
         "\xD4\xE7\xC9\xCF\xBA\xC3\r\n\xCD\xED\xB0\xB2\r\n");  // 候选.txt: 早上好, 晚安 in GBK
    const std::string listUtf8 = forTester(hostPath("\xE5\x80\x99\xE9\x80\x89.txt"));
    const std::string listGbk = forTester(work_) + "\\\xBA\xF2\xD1\xA1.txt";
    const std::string wavUtf8 = "\xE5\xBD\x95\xE9\x9F\xB3.wav";  // 录音.wav
    const std::string wavGbk = "\xC2\xBC\xD2\xF4.wav";
    script("SENTENCE", "\xE6\x97\xA9\xE4\xB8\x8A\xE5\xA5\xBD");  // 早上好
    const ProcessResult recog = run({"Recog", wavUtf8, listUtf8});
    EXPECT_EQ(recog.status, 0) << recog.err;
    EXPECT_EQ(recog.err, "");
    const std::string morningGbk = "\xD4\xE7\xC9\xCF\xBA\xC3";
    EXPECT_EQ(recog.out, recogTranscript(wavGbk, listGbk, listing({morningGbk, "\xCD\xED\xB0\xB2", ""}), morningGbk));
    EXPECT_EQ(engineLog(), createCallDestroy("call Recog wavFilename=u16:[5F55 97F3 002E 0077 0061 0076]"
                                             " candidateSentenceList=" +
                                             u16(listUtf8) + " sentence=null"));
}

}  // namespace
}  // namespace vokt::e2e
