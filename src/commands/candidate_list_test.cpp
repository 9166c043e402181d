#include "commands/candidate_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "chunked_source.h"
#include "commands/text_mode_reader.h"
#include "console.h"

namespace vokt {
namespace {

struct Listing {
    std::string out, err;
};

Listing list(const std::string& raw, std::size_t chunk, std::size_t buffer, std::string readFailure = {}) {
    std::istringstream in;
    std::ostringstream out, err;
    Console console(in, out, err);
    CandidateList candidates{
        "L", "",
        CandidateListStream(std::make_unique<TextModeReader>(
                                std::make_unique<test::ChunkedSource>(raw, chunk, std::move(readFailure)), buffer),
                            buffer)};
    listCandidates(candidates, console);
    return {out.str(), err.str()};
}

const std::string k511(511, 'x');

TEST(ListCandidates, NumbersEveryLineReadAsText) {
    const struct {
        std::string raw, entries, warning;
    } cases[] = {
        {"one\ntwo\n", "1. one\n2. two\n3. \n", ""},
        {"one\ntwo", "1. one\n2. two\n", ""},
        {"", "1. \n", ""},
        {"\n", "1. \n2. \n", ""},
        {"a\n\nb", "1. a\n2. \n3. b\n", ""},
        {"a\r\nb\r\n", "1. a\n2. b\n3. \n", ""},
        {"a\rb\r\r\n", "1. a\rb\r\n2. \n", ""},
        {"  spaced  \t\n#not a comment", "1.   spaced  \t\n2. #not a comment\n", ""},
        {"a\x1A\nb\n", "1. a\n", ""},
        {std::string("a\0b", 3), std::string("1. a\0b\n", 7), ""},
        {k511 + "\nnext", "1. " + k511 + "\n2. next\n", ""},
        {k511, "1. " + k511 + "\n", ""},
        {k511 + "\r\nnext", "1. " + k511 + "\n2. next\n", ""},
        {"a\n" + k511 + "yz\nhidden\n", "1. a\n2. " + k511 + "\n",
         "vokt-tester: warning: candidate list \"L\", line 2: longer than 511 bytes; the listing stops here\n"},
        {k511 + "\r", "1. " + k511 + "\n",
         "vokt-tester: warning: candidate list \"L\", line 1: longer than 511 bytes; the listing stops here\n"},
    };
    for (const auto& c : cases) {
        for (std::size_t chunk : {1, 3, 1 << 16}) {
            for (std::size_t buffer : {1, 2, 510, 512, 1 << 16}) {
                const Listing listing = list(c.raw, chunk, buffer);
                EXPECT_EQ(listing.out, "From L\n" + c.entries) << "chunk " << chunk << " buffer " << buffer;
                EXPECT_EQ(listing.err, c.warning);
            }
        }
    }
}

TEST(ListCandidates, AReadErrorEndsTheListingWithAWarning) {
    const Listing listing = list("a\nb", 1, 4, "Input/output error");
    EXPECT_EQ(listing.out, "From L\n1. a\n2. b\n");
    EXPECT_EQ(listing.err,
              "vokt-tester: warning: cannot read candidate list \"L\": Input/output error; the listing stops here\n");
}

TEST(ListCandidates, AFileThatCannotBeOpenedListsNothing) {
    std::istringstream in;
    std::ostringstream out, err;
    Console console(in, out, err);
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    for (const std::string& name : {std::string("/no/such/file"), dir.string(), std::string()}) {
        out.str("");
        err.str("");
        CandidateList candidates = openCandidateList(name);
        listCandidates(candidates, console);
        EXPECT_EQ(out.str(), "From " + name + "\n");
        EXPECT_EQ(err.str().rfind("vokt-tester: warning: cannot open candidate list \"" + name + "\": ", 0), 0u)
            << err.str();
    }
}

TEST(ListCandidates, ReadsARealFileInTextMode) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "vokt-candidates-test.txt";
    std::ofstream(path, std::ios::binary) << "first\r\nsecond\r\n";
    std::istringstream in;
    std::ostringstream out, err;
    Console console(in, out, err);
    CandidateList candidates = openCandidateList(path.string());
    listCandidates(candidates, console);
    std::filesystem::remove(path);
    EXPECT_EQ(out.str(), "From " + path.string() + "\n1. first\n2. second\n3. \n");
    EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace vokt
