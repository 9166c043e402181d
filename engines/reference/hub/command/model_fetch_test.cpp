/*
 * Runs whole fetches against a scripted hub and a scratch folder, then looks at the links, blobs
 * and refs left on disk and at the requests made. The fixture keeps the model's files in a map,
 * from which serveHub() builds the listings, etags and downloads, so these agree unless a test
 * makes them differ. A test changes the map first, then calls serveHub(), then fetches.
 */
#include "model_fetch.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include <vokt/reference/hub/repo_folder.h>
#include <vokt/test/scratch_folder.h>

#include "content_digest.h"
#include "fetch_error.h"
#include "scripted_transport.h"

namespace vokt::reference::hub {
namespace {

using test::answer;
using test::ScriptedTransport;

const std::string kCommit = "0123456789abcdef0123456789abcdef01234567";
// The .test domain is reserved for testing, so this address cannot be a real host's.
const std::string kHub = "https://hub.test";

// The list has a name for each reason to leave a file out: a leading dot, a subfolder, another
// format, another safetensors name. ".hidden.json" has the right ending, and only its dot rules it
// out.
TEST(ModelFetch, SelectsTheJsonFilesAtTheTopAndTheSafetensorsWeights) {
    EXPECT_EQ(selectedFiles({".gitattributes", "README.md", "config.json", "extra/config.json", "flax_model.msgpack",
                             "model.fp16.safetensors", "model.safetensors", "onnx/model.onnx",
                             "preprocessor_config.json", "pytorch_model.bin", "special_tokens_map.json", "tf_model.h5",
                             "tokenizer_config.json", "vocab.json", ".hidden.json"}),
              (std::vector<std::string>{"config.json", "model.safetensors", "preprocessor_config.json",
                                        "special_tokens_map.json", "tokenizer_config.json", "vocab.json"}));
}

// Reads through a symbolic link to its blob. A file that cannot be opened gives an empty string,
// so the comparison in the test fails instead of the read.
std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A hub that holds org/name at kCommit as its main branch.
class ModelFetchTest : public ::testing::Test {
protected:
    // pytorch_model.bin is there to be left alone by a fetch. The 50000 bytes of model.safetensors
    // are what the log shows as "50.0 kB".
    ModelFetchTest() {
        settings_.endpoint = kHub;
        files_ = {{"config.json", "{\"vocab_size\": 32}"},
                  {"preprocessor_config.json", "{}"},
                  {"vocab.json", "{\"<pad>\": 0}"},
                  {"model.safetensors", std::string(50000, 'w')},
                  {"pytorch_model.bin", std::string(100, 'p')}};
    }

    // Gives the two large files the SHA-256 of their content and the others git's blob hash. Git
    // hashes a header with the length before the content, which is why the size is needed before
    // the data.
    std::string etagOf(const std::string& file) {
        const std::string& data = files_.at(file);
        ContentDigest digest = large(file) ? ContentDigest::sha256() : ContentDigest::gitBlob(data.size());
        digest.update(data);
        return digest.finish();
    }
    static bool large(const std::string& file) { return file == "model.safetensors" || file == "pytorch_model.bin"; }

    // The answers are built from files_ as it is now and captured by value, so a later change to
    // the map does not reach the hub. The parameter changes only the commit that the HEAD answers
    // claim; the listings keep naming kCommit.
    void serveHub(const std::string& headCommit = kCommit) {
        std::string siblings, tree;
        // The map is ordered by name, so the listings come out the same on each run.
        for (const auto& [file, data] : files_) {
            siblings += std::string(siblings.empty() ? "" : ",") + "{\"rfilename\":\"" + file + "\"}";
            tree +=
                std::string(tree.empty() ? "" : ",") + "{\"type\":\"file\",\"path\":\"" + file +
                "\",\"size\":" + std::to_string(data.size()) +
                (large(file) ? ",\"lfs\":{\"oid\":\"" + etagOf(file) + "\"}" : ",\"oid\":\"" + etagOf(file) + "\"") +
                "}";
        }
        const std::string revision = "{\"sha\":\"" + kCommit + "\",\"siblings\":[" + siblings + "]}";
        // One answer serves both names, so a fetch by commit resolves just as one by branch does.
        for (const char* name : {"main", kCommit.c_str()})
            transport_.on("GET", kHub + "/api/models/org/name/revision/" + name,
                          [revision](const HttpRequest&, const BodySink&) { return answer(200, revision); });
        transport_.on("GET", kHub + "/api/models/org/name/tree/" + kCommit,
                      [tree](const HttpRequest&, const BodySink&) { return answer(200, "[" + tree + "]"); });
        // Files that must not be fetched are served as well: an unwanted download would then
        // succeed and be caught by the checks on the cache.
        for (const auto& [file, data] : files_) {
            const std::string url = kHub + "/org/name/resolve/" + kCommit + "/" + file;
            const std::string etag = etagOf(file);
            transport_.on("HEAD", url, [etag, headCommit](const HttpRequest&, const BodySink&) {
                // The etag travels in double quotes, as HTTP writes it, while the tests expect the
                // blob's name without them.
                return answer(200, "", {{"etag", "\"" + etag + "\""}, {"x-repo-commit", headCommit}});
            });
            const std::string bytes = data;
            transport_.on("GET", url, [bytes](const HttpRequest& request, const BodySink& sink) {
                return test::serveBytes(bytes, request, sink);
            });
        }
    }

    // Each call has its own ProgressBar and ModelFetch, so what a second fetch finds done it can
    // know only from the cache folder. The log is shared and grows over all fetches of a test.
    FetchOutcome fetch(const std::string& name = "org/name", FileModes modes = {}) {
        ProgressBar progress(log_, false);
        return ModelFetch(transport_, settings_, progress).fetch(parseModelName(name), {scratch_.path(), modes});
    }
    // Returns the kind of the FetchError that the call throws and, if asked, its message. Other
    // exceptions pass through and end the test.
    template <typename Call>
    Failure failureOf(Call call, std::string* message = nullptr) {
        try {
            call();
        } catch (const FetchError& e) {
            if (message) *message = e.what();
            return e.failure();
        }
        ADD_FAILURE() << "no failure";
        // Reached only after the failure above is noted; a value has to be returned, and this one
        // has no meaning.
        return Failure::Usage;
    }
    // Counts HEAD as well as GET requests, so an unchanged count means that not even metadata was
    // asked for.
    std::size_t downloads() const {
        std::size_t count = 0;
        for (const HttpRequest& request : transport_.requests)
            if (request.url.find("/resolve/") != std::string::npos) ++count;
        return count;
    }

    vokt::test::ScratchFolder scratch_;
    NetworkSettings settings_;
    ScriptedTransport transport_;
    std::map<std::string, std::string> files_;
    std::ostringstream log_;
    // Has to stay below scratch_: members are initialised in the order of their declaration, and
    // this one needs the folder's path.
    const RepoFolder repo_{scratch_.path(), parseModelName("org/name")};
};

TEST_F(ModelFetchTest, FetchLeavesThePythonClientsLayout) {
    serveHub();
    const FetchOutcome outcome = fetch();
    EXPECT_EQ(outcome.folder, repo_.snapshot(kCommit));
    EXPECT_EQ(outcome.commit, kCommit);
    // Four of the five files served; pytorch_model.bin is the one left out.
    EXPECT_EQ(outcome.filesDownloaded, 4u);
    for (const char* file : {"config.json", "preprocessor_config.json", "vocab.json", "model.safetensors"}) {
        const std::filesystem::path link = repo_.snapshot(kCommit) / file;
        ASSERT_TRUE(std::filesystem::is_symlink(link)) << file;
        // Two steps up from snapshots/<commit>/ is the model's folder. As the target is relative,
        // the links still hold when the cache is moved as a whole.
        EXPECT_EQ(std::filesystem::read_symlink(link), "../../blobs/" + etagOf(file));
        EXPECT_EQ(readAll(link), files_[file]);
    }
    EXPECT_FALSE(std::filesystem::exists(repo_.snapshot(kCommit) / "pytorch_model.bin"));
    EXPECT_FALSE(std::filesystem::exists(repo_.blob(etagOf("pytorch_model.bin"))));
    EXPECT_EQ(readAll(repo_.ref("main")), kCommit);
    EXPECT_EQ(readAll(scratch_.path() / "CACHEDIR.TAG").rfind("Signature: 8a477f597d28d172789f06886806bc55\n", 0), 0u);
}

TEST_F(ModelFetchTest, SecondFetchDownloadsNothing) {
    serveHub();
    fetch();
    const std::size_t before = downloads();
    const FetchOutcome again = fetch();
    EXPECT_EQ(again.filesDownloaded, 0u);
    EXPECT_EQ(downloads(), before);
    EXPECT_NE(log_.str().find("model.safetensors: 50.0 kB, already in the cache"), std::string::npos);
}

TEST_F(ModelFetchTest, FetchByCommitWritesNoRef) {
    serveHub();
    fetch("org/name@" + kCommit);
    // The revision equals the commit here, so neither a ref nor its folder is made.
    EXPECT_FALSE(std::filesystem::exists(repo_.root() / "refs"));
    EXPECT_TRUE(std::filesystem::exists(repo_.snapshot(kCommit) / "model.safetensors"));
}

TEST_F(ModelFetchTest, ModelWithoutSafetensorsWeightsIsRefusedBeforeAnyDownload) {
    // Must come before serveHub(), which would otherwise list and serve the weights.
    files_.erase("model.safetensors");
    serveHub();
    std::string message;
    EXPECT_EQ(failureOf([&] { fetch(); }, &message), Failure::NotOnHub);
    EXPECT_NE(message.find("lacks model.safetensors"), std::string::npos) << message;
    EXPECT_NE(message.find("it has pytorch_model.bin, but the engine reads safetensors weights only"),
              std::string::npos)
        << message;
    EXPECT_EQ(downloads(), 0u);
    // The refusal comes before any folder is made, so not even the model's own exists.
    EXPECT_FALSE(std::filesystem::exists(repo_.root()));
}

TEST_F(ModelFetchTest, FileServedFromAnotherCommitIsRefused) {
    serveHub("fedcba9876543210fedcba9876543210fedcba98");
    EXPECT_EQ(failureOf([&] { fetch(); }), Failure::Network);
    // The fetch stops at the first file's metadata, ahead of the step that would write the ref.
    EXPECT_FALSE(std::filesystem::exists(repo_.ref("main")));
}

TEST_F(ModelFetchTest, UnknownModelIsNotOnTheHub) {
    // serveHub() is not called, so no address is scripted, and the test counts on the transport to
    // answer 404 then.
    std::string message;
    EXPECT_EQ(failureOf([&] { fetch(); }, &message), Failure::NotOnHub);
    EXPECT_NE(message.find("HTTP 404"), std::string::npos) << message;
}

TEST_F(ModelFetchTest, SystemWideCacheIsReadableByEveryoneWhateverTheUmask) {
    serveHub();
    // Under this mask new files would get 0600 and new folders 0700, so the 0644 and 0755 expected
    // below have to be set explicitly. The mask belongs to the whole process and is put back right
    // after the fetch.
    const mode_t before = umask(077);
    fetch("org/name", FileModes{true});
    umask(before);
    auto mode = [](const std::filesystem::path& path) {
        struct stat status {};
        EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
        // Keeps the permission bits and drops the file type, which st_mode holds too.
        return status.st_mode & 0777;
    };
    EXPECT_EQ(mode(repo_.root()), 0755u);
    EXPECT_EQ(mode(repo_.snapshot(kCommit)), 0755u);
    EXPECT_EQ(mode(repo_.blob(etagOf("model.safetensors"))), 0644u);
    EXPECT_EQ(mode(repo_.ref("main")), 0644u);
}

TEST_F(ModelFetchTest, OfflineTakesTheCacheOrSaysWhatItLacks) {
    const FetchTarget target{scratch_.path(), {}};
    std::string message;
    EXPECT_EQ(failureOf([&] { fetchFromCache(parseModelName("org/name"), target); }, &message), Failure::NotInCache);
    EXPECT_NE(message.find("HF_HUB_OFFLINE"), std::string::npos) << message;
    serveHub();
    fetch();
    EXPECT_EQ(fetchFromCache(parseModelName("org/name"), target).folder, repo_.snapshot(kCommit));
    // Removes the link alone. The ref and the blob stay, so the commit is still found and it must
    // be the check for missing files that fails.
    std::filesystem::remove(repo_.snapshot(kCommit) / "vocab.json");
    EXPECT_EQ(failureOf([&] { fetchFromCache(parseModelName("org/name"), target); }, &message), Failure::NotInCache);
    EXPECT_NE(message.find("lacks vocab.json"), std::string::npos) << message;
}

}  // namespace
}  // namespace vokt::reference::hub
