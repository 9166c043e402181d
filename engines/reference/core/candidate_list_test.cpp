/*
 * Checks parseCandidateList on bytes in memory against line cases shared with other tests, and
 * readCandidateList on real paths. A path that cannot be read as a list must raise an EngineError
 * whose kind and text both fit.
 */
#include <vokt/reference/candidate_list.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <vokt/test/candidate_line_cases.h>
#include <vokt/reference/engine_error.h>
#include <vokt/test/scratch_folder.h>

namespace vokt::reference {
namespace {

// Returns the texts alone and checks on the way that the numbers run 1, 2, 3 without a gap, so
// callers need to compare only texts.
std::vector<std::string> texts(std::string_view bytes) {
    std::vector<std::string> out;
    int expected = 1;
    for (const CandidateLine& line : parseCandidateList(bytes)) {
        EXPECT_EQ(line.number, expected++);
        out.push_back(line.text);
    }
    return out;
}

// The line rules that the tester's listing runs too; the tester's extra
// empty entry after a final line feed is no candidate and is not among them.
class ReferenceTextModeTest : public testing::TestWithParam<test::CandidateLineCase> {};

TEST_P(ReferenceTextModeTest, ListsTheLinesTheTesterShows) { EXPECT_EQ(texts(GetParam().bytes), GetParam().lines); }

INSTANTIATE_TEST_SUITE_P(ReferenceCandidateList, ReferenceTextModeTest, testing::ValuesIn(test::candidateLineCases()),
                         [](const testing::TestParamInfo<test::CandidateLineCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(ReferenceCandidateListFile, MissingFileIsFileNotFound) {
    try {
        readCandidateList("/nonexistent/list.txt");
        // FAIL() returns from the test instead of throwing, so the handler below sees only what
        // readCandidateList threw.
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
    const test::ScratchFolder scratch;
    const std::string path = scratch / "candidates.txt";
    // Binary mode writes the carriage returns exactly as given on every platform. The temporary
    // stream closes here, before the file is read.
    std::ofstream(path, std::ios::binary) << "First one.\r\nSecond one\r\n";
    const auto lines = readCandidateList(path);
    // The line feed that ends the file starts no third line.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].text, "Second one");
}

}  // namespace
}  // namespace vokt::reference
