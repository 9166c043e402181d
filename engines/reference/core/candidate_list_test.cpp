#include "candidate_list.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine_error.h"

namespace vokt::reference {
namespace {

std::vector<std::string> texts(std::string_view bytes) {
    std::vector<std::string> out;
    int expected = 1;
    for (const CandidateLine& line : parseCandidateList(bytes)) {
        EXPECT_EQ(line.number, expected++);
        out.push_back(line.text);
    }
    return out;
}

struct TextModeCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

void PrintTo(const TextModeCase& c, std::ostream* os) { *os << c.name; }

class ReferenceTextModeTest : public testing::TestWithParam<TextModeCase> {};

TEST_P(ReferenceTextModeTest, ListsTheLinesTheTesterShows) { EXPECT_EQ(texts(GetParam().bytes), GetParam().lines); }

const std::string k511(511, 'a');

INSTANTIATE_TEST_SUITE_P(ReferenceCandidateList, ReferenceTextModeTest,
    testing::Values(
        TextModeCase{"LineFeeds", "one\ntwo\n", {"one", "two"}},
        TextModeCase{"NoFinalLineFeed", "one\ntwo", {"one", "two"}},
        TextModeCase{"CrLfLoseTheirCr", "one\r\ntwo\r\n", {"one", "two"}},
        TextModeCase{"LoneCrStays", "one\rtwo\nthree\r", {"one\rtwo", "three\r"}},
        TextModeCase{"OnlyTheCrBeforeLfGoes", "one\r\r\n", {"one\r"}},
        TextModeCase{"EmptyLinesKeepTheirNumbers", "one\n\n  \nfour\n", {"one", "", "  ", "four"}},
        TextModeCase{"CtrlZEndsTheFile", "one\ntw\x1Ao\nthree\n", {"one", "tw"}},
        TextModeCase{"EmptyFile", "", {}},
        TextModeCase{"BytesPassUnchanged", "caf\xC3\xA9, \"quoted\"\t!\n", {"caf\xC3\xA9, \"quoted\"\t!"}},
        TextModeCase{"Line511IsWhole", k511 + "\nnext\n", {k511, "next"}},
        TextModeCase{"Line511WithCrLfIsWhole", k511 + "\r\nnext\n", {k511, "next"}},
        TextModeCase{"Line512IsCutAndEndsTheList", k511 + "bc\nnext\n", {k511}}),
    [](const testing::TestParamInfo<TextModeCase>& info) { return std::string(info.param.name); });

TEST(ReferenceCandidateListFile, MissingFileIsFileNotFound) {
    try {
        readCandidateList("/nonexistent/list.txt");
        FAIL() << "no error";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::FileNotFound);
        EXPECT_NE(std::string(error.what()).find("candidate list \"/nonexistent/list.txt\" does not exist"),
                  std::string::npos)
            << error.what();
    }
}

TEST(ReferenceCandidateListFile, FolderIsRefused) {
    try {
        readCandidateList("/tmp");
        FAIL() << "no error";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::AccessDenied);
        EXPECT_NE(std::string(error.what()).find("is a folder"), std::string::npos) << error.what();
    }
}

TEST(ReferenceCandidateListFile, ReadsTheFileInTextMode) {
    const std::string path = testing::TempDir() + "candidate_list_test.txt";
    std::ofstream(path, std::ios::binary) << "First one.\r\nSecond one\r\n";
    const auto lines = readCandidateList(path);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].text, "Second one");
    std::remove(path.c_str());
}

}  // namespace
}  // namespace vokt::reference
