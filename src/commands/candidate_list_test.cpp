/*
 * Checks the numbered listing and its warnings, both over bytes in memory and over real files. The
 * in-memory tests send shared line cases through TextModeReader and CandidateListStream with many
 * chunk and buffer sizes, since the result must not depend on where a read happens to stop. The
 * file tests go through openCandidateList and so cover the platform's own way of opening.
 */
#include <vokt/tester/commands/candidate_list.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <vokt/test/candidate_line_cases.h>
#include <vokt/test/scratch_folder.h>
#include <vokt/tester/commands/text_mode_reader.h>
#include <vokt/tester/console.h>

#include "chunked_source.h"

namespace vokt {
namespace {

struct Listing {
    std::string out, err;
};

// Stacks the same layers as a real list, with ChunkedSource in place of the file and one buffer
// size for both readers. The open failure is empty, so any warning comes from reading.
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

// The listing that the tester shows for a shared line-rule case: each line
// numbered, then, where the text ends at the start of a line, the empty rest
// as one more entry (getline reads it before it meets the end); a cut line
// ends the listing with a warning.
Listing expectedListing(const test::CandidateLineCase& c) {
    Listing listing{"From L\n", ""};
    int number = 0;
    // For a cut line the case lists the part that was kept, so the warning below carries the
    // number of the last line printed.
    for (const std::string& line : c.lines) listing.out += std::to_string(++number) + ". " + line + "\n";
    if (c.cut)
        listing.err = "vokt-tester: warning: candidate list \"L\", line " + std::to_string(number) +
                      ": longer than 511 bytes; the listing stops here\n";
    else if (c.endsAtLineStart)
        listing.out += std::to_string(++number) + ". \n";
    return listing;
}

TEST(ListCandidates, NumbersEveryLineReadAsText) {
    for (const test::CandidateLineCase& c : test::candidateLineCases()) {
        const Listing expected = expectedListing(c);
        // Small chunks split a CR from its LF across reads, while the largest delivers the bytes
        // in big pieces. Buffers of 510 and 512 lie on either side of the 511-byte line limit.
        for (std::size_t chunk : {1, 3, 1 << 16}) {
            for (std::size_t buffer : {1, 2, 510, 512, 1 << 16}) {
                const Listing listing = list(c.bytes, chunk, buffer);
                EXPECT_EQ(listing.out, expected.out) << c.name << ": chunk " << chunk << " buffer " << buffer;
                EXPECT_EQ(listing.err, expected.err) << c.name;
            }
        }
    }
}

TEST(ListCandidates, AReadErrorEndsTheListingWithAWarning) {
    // The error arrives after "b", which has no LF. The unfinished line is still listed as entry
    // 2, and only then does the warning follow.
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
    // An absent path, a directory and an empty name must all behave alike. Only the start of the
    // warning is compared, as the reason comes from the system.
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
    const test::ScratchFolder scratch;
    const std::string path = scratch / "candidates.txt";
    // Binary mode puts the CR LF pairs into the file unchanged on every platform, so that the
    // reader has to translate them.
    std::ofstream(path, std::ios::binary) << "first\r\nsecond\r\n";
    std::istringstream in;
    std::ostringstream out, err;
    Console console(in, out, err);
    CandidateList candidates = openCandidateList(path);
    listCandidates(candidates, console);
    // The text ends right after an LF, which gives the empty third entry.
    EXPECT_EQ(out.str(), "From " + path + "\n1. first\n2. second\n3. \n");
    EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace vokt
