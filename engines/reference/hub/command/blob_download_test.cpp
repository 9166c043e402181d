/*
 * Drives BlobDownload::bring against a scripted server and a scratch cache folder, then checks
 * what is left in the cache, what was requested and which Failure was thrown. The fixture holds
 * one file of 100000 bytes: large() describes it, serve() scripts how the server hands it out, and
 * bring() or failureOf() runs the download. A test that needs the state of an earlier run writes
 * the blob or its incomplete part before it calls bring. The requests recorded by the transport
 * show whether a download resumed, started over or asked for nothing.
 */
#include "blob_download.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include <vokt/test/scratch_folder.h>

#include "content_digest.h"
#include "fetch_error.h"
#include "scripted_transport.h"

namespace vokt::reference::hub {
namespace {

using test::ScriptedTransport;
using test::serveBytes;
using test::Serving;

constexpr char kUrl[] = "https://hub.test/org/name/resolve/c/model.safetensors";

std::string sha256Of(const std::string& data) {
    ContentDigest digest = ContentDigest::sha256();
    digest.update(data);
    return digest.finish();
}

// Reproducible content that does not repeat within the file: i * 131 alone has a period of 256
// bytes, but i >> 9 adds one more every 512, so the whole pattern comes round only after 131072
// bytes, beyond the 100000 used here. Bytes written at a wrong offset therefore show up in a
// comparison.
std::string bytes(std::size_t size, unsigned seed) {
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 9)) & 0xff);
    return data;
}

std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class BlobDownloadTest : public ::testing::Test {
protected:
    BlobDownloadTest() : repo_(scratch_.path(), parseModelName("org/name")) {}

    BlobSpec large() const {
        BlobSpec spec;
        spec.file = "model.safetensors";
        spec.etag = sha256Of(data_);
        spec.size = data_.size();
        spec.sha256 = sha256Of(data_);
        spec.request.url = kUrl;
        return spec;
    }
    // The hub serves `served` for the file, each GET as `serving` says.
    void serve(std::string served, std::vector<Serving> servings = {{}}) {
        // On the heap and shared, because the handler outlives this call and a copy of it must
        // advance the same count.
        auto count = std::make_shared<std::size_t>(0);
        transport_.on("GET", kUrl, [served, servings, count](const HttpRequest& request, const BodySink& sink) {
            // Past the end of the list the last serving repeats, so a single entry answers each
            // GET alike. The list must not be empty: size() - 1 would wrap around.
            const Serving& serving = servings[std::min(*count, servings.size() - 1)];
            ++*count;
            return serveBytes(served, request, sink, serving);
        });
    }
    BlobDownload::Outcome bring(const BlobSpec& spec) {
        ProgressBar progress(progressText_, false);
        // A new BlobDownload for each call, so a second bring knows of the first only through the
        // files in the cache.
        return BlobDownload(transport_, progress, FileModes{}).bring(repo_, spec);
    }
    // Runs a download that is expected to throw, and gives the kind of its failure. ADD_FAILURE
    // marks the test as failed but does not leave the function, so the Usage after it merely gives
    // it something to return; no test here expects that kind.
    Failure failureOf(const BlobSpec& spec, std::string* message = nullptr) {
        try {
            bring(spec);
        } catch (const FetchError& e) {
            if (message) *message = e.what();
            return e.failure();
        }
        ADD_FAILURE() << "the download succeeded";
        return Failure::Usage;
    }
    // Leaves the first 50000 of the 100000 bytes. The temporary stream closes at the end of its
    // statement, so the part is on disk before bring looks for it.
    void leaveHalfFromAnEarlierRun(const BlobSpec& spec) {
        std::filesystem::create_directories(repo_.blobs());
        std::ofstream(repo_.incompleteBlob(spec.etag), std::ios::binary) << data_.substr(0, data_.size() / 2);
    }
    // A missing blob reads as an empty string and so compares unequal instead of throwing. The
    // part must be gone too, or the blob was not made by renaming it.
    bool blobIsTheFile(const BlobSpec& spec) const {
        return readAll(repo_.blob(spec.etag)) == data_ && !std::filesystem::exists(repo_.incompleteBlob(spec.etag));
    }

    // Declared before repo_, whose constructor takes the scratch path: members are initialised in
    // the order of their declaration.
    vokt::test::ScratchFolder scratch_;
    RepoFolder repo_;
    ScriptedTransport transport_;
    std::ostringstream progressText_;
    const std::string data_ = bytes(100000, 1);
};

TEST_F(BlobDownloadTest, FreshDownloadIsVerifiedAndRenamedIntoBlobs) {
    serve(data_);
    const BlobDownload::Outcome outcome = bring(large());
    EXPECT_TRUE(blobIsTheFile(large()));
    EXPECT_FALSE(outcome.alreadyThere);
    EXPECT_EQ(outcome.transferred, data_.size());
    ASSERT_EQ(transport_.requests.size(), 1u);
    EXPECT_EQ(transport_.requests[0].rangeFrom, 0u);
    // Sizes in messages count in thousands: 100000 bytes read as 100.0 kB, not as 97.7.
    EXPECT_NE(progressText_.str().find("model.safetensors: 100.0 kB, SHA-256 verified"), std::string::npos);
}

TEST_F(BlobDownloadTest, EarlierRunsPartIsResumedWithARange) {
    leaveHalfFromAnEarlierRun(large());
    serve(data_);
    // The outcome counts the bytes of this run alone: 100000 - 50000 = 50000.
    EXPECT_EQ(bring(large()).transferred, data_.size() - data_.size() / 2);
    EXPECT_TRUE(blobIsTheFile(large()));
    ASSERT_EQ(transport_.requests.size(), 1u);
    EXPECT_EQ(transport_.requests[0].rangeFrom, data_.size() / 2);
}

TEST_F(BlobDownloadTest, ServerThatIgnoresTheRangeIsTakenFromTheStart) {
    leaveHalfFromAnEarlierRun(large());
    // The whole file comes back although a part is there. The 50000 bytes on disk have to be
    // dropped first; appending to them would give 150000.
    serve(data_, {Serving{false, {}}});
    bring(large());
    EXPECT_TRUE(blobIsTheFile(large()));
}

TEST_F(BlobDownloadTest, CutDownloadResumesInTheSameRun) {
    serve(data_, {Serving{true, 30000}, Serving{}});
    bring(large());
    EXPECT_TRUE(blobIsTheFile(large()));
    ASSERT_EQ(transport_.requests.size(), 2u);
    // The first GET ended after 30000 bytes, so the second has to ask from offset 30000, the first
    // byte not yet on disk.
    EXPECT_EQ(transport_.requests[1].rangeFrom, 30000u);
    EXPECT_NE(progressText_.str().find("broke off at 30.0 kB of 100.0 kB"), std::string::npos) << progressText_.str();
}

TEST_F(BlobDownloadTest, DownloadThatKeepsBreakingOffGivesUpAndKeepsItsPart) {
    serve(data_, {Serving{true, 10000}});
    std::string message;
    EXPECT_EQ(failureOf(large(), &message), Failure::Network);
    EXPECT_EQ(transport_.requests.size(), static_cast<std::size_t>(BlobDownload::kAttempts));
    // Each of the three attempts brings 10000 bytes, so 30000 on disk proves that every attempt
    // went on from the one before it.
    EXPECT_EQ(std::filesystem::file_size(repo_.incompleteBlob(large().etag)), 30000u);
    EXPECT_FALSE(std::filesystem::exists(repo_.blob(large().etag)));
    EXPECT_NE(message.find("resumes from there"), std::string::npos) << message;
}

TEST_F(BlobDownloadTest, WrongChecksumIsRefusedAndLeavesNothing) {
    std::string corrupt = data_;
    // One flipped bit leaves the size right, so the checksum alone can catch it.
    corrupt[5000] ^= 1;
    serve(corrupt);
    std::string message;
    EXPECT_EQ(failureOf(large(), &message), Failure::Verification);
    EXPECT_FALSE(std::filesystem::exists(repo_.blob(large().etag)));
    EXPECT_FALSE(std::filesystem::exists(repo_.incompleteBlob(large().etag)));
    EXPECT_NE(message.find("SHA-256 is " + sha256Of(corrupt) + ", but the hub lists " + sha256Of(data_)),
              std::string::npos)
        << message;
}

TEST_F(BlobDownloadTest, MoreBytesThanListedIsRefused) {
    // Eight bytes more than spec.size. The part must go as well, or the next run would find one
    // longer than the file.
    serve(data_ + "trailing");
    EXPECT_EQ(failureOf(large()), Failure::Verification);
    EXPECT_FALSE(std::filesystem::exists(repo_.incompleteBlob(large().etag)));
}

TEST_F(BlobDownloadTest, SmallFileIsCheckedByItsGitObjectName) {
    const std::string config = "{\"vocab_size\": 32}\n";
    BlobSpec spec;
    spec.file = "config.json";
    spec.size = config.size();
    ContentDigest git = ContentDigest::gitBlob(config.size());
    git.update(config);
    // A small file's blob is named by its Git object name, and with no sha256 set that name is
    // also what the content is checked against.
    spec.etag = spec.gitObject = git.finish();
    spec.request.url = kUrl;
    // As long as the real config, with 33 in place of 32, so that the object name and not the size
    // is what fails. The second bring then shows that the refused bytes did not get in its way.
    serve("{\"vocab_size\": 33}\n");
    EXPECT_EQ(failureOf(spec), Failure::Verification);
    serve(config);
    bring(spec);
    EXPECT_EQ(readAll(repo_.blob(spec.etag)), config);
}

TEST_F(BlobDownloadTest, PartThatIsNotAPrefixAndARangeBeyondTheFileStartsOver) {
    // An earlier part longer than the file: dropped, and fetched whole.
    std::filesystem::create_directories(repo_.blobs());
    // A part of 100004 bytes: a Range from its end would lie beyond the file, so the first request
    // must start at 0.
    std::ofstream(repo_.incompleteBlob(large().etag), std::ios::binary) << data_ << "more";
    serve(data_);
    bring(large());
    EXPECT_TRUE(blobIsTheFile(large()));
    EXPECT_EQ(transport_.requests.at(0).rangeFrom, 0u);
}

// Nothing is served here. The part already holds all 100000 bytes, so a Range from its end would
// have nothing to fetch, and checking and renaming it is all that remains.
TEST_F(BlobDownloadTest, CompletePartFromAnEarlierRunIsVerifiedWithoutARequest) {
    std::filesystem::create_directories(repo_.blobs());
    std::ofstream(repo_.incompleteBlob(large().etag), std::ios::binary) << data_;
    bring(large());
    EXPECT_TRUE(blobIsTheFile(large()));
    EXPECT_TRUE(transport_.requests.empty());
}

TEST_F(BlobDownloadTest, BlobAlreadyThereIsNotDownloaded) {
    std::filesystem::create_directories(repo_.blobs());
    std::ofstream(repo_.blob(large().etag), std::ios::binary) << data_;
    EXPECT_TRUE(bring(large()).alreadyThere);
    EXPECT_TRUE(transport_.requests.empty());
}

TEST_F(BlobDownloadTest, FullDiskStopsTheDownloadAndSaysSo) {
    std::filesystem::create_directories(repo_.blobs());
    // On Linux each write to /dev/full fails with ENOSPC. Writing the part through this link gives
    // a full disk without filling one.
    std::filesystem::create_symlink("/dev/full", repo_.incompleteBlob(large().etag));
    serve(data_);
    std::string message;
    EXPECT_EQ(failureOf(large(), &message), Failure::LocalFiles);
    EXPECT_NE(message.find("No space left on device"), std::string::npos) << message;
    EXPECT_FALSE(std::filesystem::exists(repo_.blob(large().etag)));
}

struct StatusCase {
    long status;
    Failure failure;
};

// GoogleTest finds this by argument-dependent lookup and prints it for a failing case, in place of
// the struct's raw bytes.
void PrintTo(const StatusCase& c, std::ostream* os) { *os << "HTTP " << c.status; }

class BlobDownloadStatus : public BlobDownloadTest, public ::testing::WithParamInterface<StatusCase> {};

// The status decides the kind: a refusal or a missing file is NotOnHub, a server's own error is
// Network. In neither case may a blob appear under the final name.
TEST_P(BlobDownloadStatus, RefusalIsNamedByItsKind) {
    const long status = GetParam().status;
    transport_.on("GET", kUrl, [status](const HttpRequest&, const BodySink&) { return test::answer(status); });
    EXPECT_EQ(failureOf(large()), GetParam().failure);
    EXPECT_FALSE(std::filesystem::exists(repo_.blob(large().etag)));
}

INSTANTIATE_TEST_SUITE_P(Cases, BlobDownloadStatus,
                         ::testing::Values(StatusCase{401, Failure::NotOnHub}, StatusCase{403, Failure::NotOnHub},
                                           StatusCase{404, Failure::NotOnHub}, StatusCase{500, Failure::Network},
                                           StatusCase{503, Failure::Network}),
                         [](const ::testing::TestParamInfo<StatusCase>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names; 404 becomes "Http404".
                             return "Http" + std::to_string(info.param.status);
                         });

}  // namespace
}  // namespace vokt::reference::hub
