// vokt-eval.exe under Wine: its workers are Windows child processes that
// create the engine through real COM, and one that crashes or hangs is ended
// and replaced like on Linux.
#include <algorithm>

#include "eval_fixture.h"

namespace vokt::e2e {
namespace {

using WineEval = EvalTest;

TEST_F(WineEval, ASmallCorpusWithACrashAndAHangRunsToItsEnd) {
    file("list.txt", "hello\r\nworld\r\n");
    const std::string m = manifest({
        "Assess\tok.wav\tHello world\texact\tslt",     // 2
        "Recog\thello.wav\tlist.txt\thello\tslt",      // 3
        "Assess\tcrash.wav\ts\t\tkal",                  // 4
        "Assess\thang.wav\ts\t\tkal",                   // 5
        "Recog\tfail.wav\tlist.txt\thello\tkal",       // 6
        "Assess\tafter.wav\ts\t\tkal",                  // 7
    });
    script("SCORE", "87.5");
    script("SENTENCE_FROM_WAVE", "1");
    script("CRASH_ON", "crash");
    script("HANG_ON", "hang");
    script("FAIL_ON", "fail");
    script("FAIL_HRESULT", "0x80070005");
    script("FAIL_DESCRIPTION", "refused");
    const ProcessResult r = run({"--out", "out.jsonl", "-j", "2", "--timeout", "2", "--by", "voice", m});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::map<long, ResultLine> byLine = resultsByLine();
    const std::map<long, std::string> expected = {{2, "ok"},      {3, "ok"},     {4, "crashed"},
                                                  {5, "timeout"}, {6, "failed"}, {7, "ok"}};
    ASSERT_EQ(byLine.size(), expected.size());
    for (const auto& [line, status] : expected) {
        ASSERT_EQ(byLine.count(line), 1u) << line;
        EXPECT_EQ(byLine.at(line).status, status) << byLine.at(line).text;
    }
    EXPECT_EQ(byLine.at(2).field("score"), "87.5");
    EXPECT_EQ(byLine.at(3).field("matched"), "true");
    EXPECT_EQ(byLine.at(6).field("hresult"), "\"0x80070005\"");
    EXPECT_EQ(byLine.at(6).field("description"), "\"refused\"");
    EXPECT_NE(byLine.at(4).field("description").find("the worker ended during the call"), std::string::npos);
    // The engine saw paths taken from the manifest's folder, as Windows names them.
    const std::vector<std::string> log = engineLog();
    bool sawOk = false;
    for (const std::string& line : log)
        sawOk = sawOk || line.find("call Assess wavFilename=" + u16(path("ok.wav"))) == 0;
    EXPECT_TRUE(sawOk);
    // Two workers, and one more for each that was ended: each created the engine once.
    EXPECT_EQ(std::count(log.begin(), log.end(), "create"), 4);
    EXPECT_NE(r.out.find("Items: 6 (Assess 4, Recog 2)"), std::string::npos) << r.out;
}

TEST_F(WineEval, AnUnregisteredEngineStopsTheRunBeforeAnyItem) {
    registerAs(Registration::Nothing);
    const ProcessResult r = run({"--out", "out.jsonl", manifest({"Assess\ta.wav\ts\t\tslt"})});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.find("vokt-eval: the speech engine \"VOKT_COM.VOKT\" is not available: CLSIDFromProgID failed "
                         "with 0x800401F3"),
              0u)
        << r.err;
    EXPECT_EQ(results().size(), 0u);
    EXPECT_EQ(engineLog().size(), 0u);
}

TEST_F(WineEval, WorkersDoNotOutliveAParentKilledOutright) { expectWorkersEndWithAKilledParent(); }

}  // namespace
}  // namespace vokt::e2e
