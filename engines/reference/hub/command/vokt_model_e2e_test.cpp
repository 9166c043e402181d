// The built vokt-model against a stub hub on the loopback interface
// (stub_hub.py): what a user's fetch leaves on disk, and how it fails.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include <vokt/test/process.h>
#include <vokt/test/scratch_folder.h>

namespace {

namespace fs = std::filesystem;
using vokt::test::ProcessResult;
using vokt::test::ProcessSpec;
using vokt::test::readFile;

// The cache's folder for this model is "models--" and this name with "--" for the "/".
constexpr char kModel[] = "test/tiny-ctc";
// The commit the stub gives for main: the name of the snapshot's folder and the content of
// refs/main.
constexpr char kCommit[] = "0123456789abcdef0123456789abcdef01234567";

// The stub, for as long as the test holds it; it ends itself after a minute
// in any case.
class StubHub {
public:
    // Starts the stub and returns once it has told its port. The log is named after `name`, so two
    // stubs in one test need different names to keep their requests apart; the folder of served
    // files is the same for both.
    StubHub(const vokt::test::ScratchFolder& scratch, const std::string& mode, const std::string& name = "stub")
        : log_(scratch / (name + ".log")), export_(scratch / "served") {
        ProcessSpec spec;
        spec.argv = {VOKT_E2E_PYTHON, VOKT_E2E_STUB_HUB, "--mode",     mode, "--log", log_,
                     "--export",      export_,           "--lifetime", "60"};
        spec.captureDirectory = scratch / (name + ".capture");
        fs::create_directories(spec.captureDirectory);
        spec.timeout = std::chrono::milliseconds(20000);
        process_ = std::make_unique<vokt::test::RunningProcess>(spec);
        // Waits for a whole line, so that a port is not read when only half its digits have
        // arrived.
        const bool up =
            process_->waitForOutput([](const std::string& out) { return out.find('\n') != std::string::npos; });
        const std::string out = process_->outputSoFar();
        if (!up || out.compare(0, 5, "port ") != 0) throw std::runtime_error("the stub hub did not start: " + out);
        // The output is "port " and the number; stoi stops at the line's end.
        port_ = std::stoi(out.substr(5));
    }

    std::string endpoint() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string log() const { return readFile(log_); }
    std::string served(const std::string& file) const { return readFile(export_ + "/" + file); }
    // The blob's name of a file of the model.
    std::string etag(const std::string& file) const {
        // The file holds pairs of a file's name and its etag, separated by white space.
        std::istringstream lines(readFile(export_ + "/etags"));
        std::string name, etag;
        while (lines >> name >> etag)
            if (name == file) return etag;
        throw std::runtime_error("the stub serves no " + file);
    }

private:
    std::string log_;
    std::string export_;
    int port_ = 0;
    std::unique_ptr<vokt::test::RunningProcess> process_;
};

// Gives each test its own scratch folder with a user's cache and a system-wide one in it, and runs
// the built command against them. Nothing carries over from one test to the next, but several runs
// within a test share both caches, which the tests of resuming and of offline use rely on.
class VoktModel : public ::testing::Test {
protected:
    // Must agree with HF_HOME in run: the hub's cache is the folder "hub" inside it.
    fs::path cache() const { return scratch_.path() / "hf" / "hub"; }
    fs::path system() const { return scratch_.path() / "system"; }
    fs::path repo(const fs::path& in) const { return in / "models--test--tiny-ctc"; }
    fs::path snapshot() const { return repo(cache()) / "snapshots" / kCommit; }

    // Runs the command to its end with a fixed environment, so that the variables of whoever runs
    // the tests do not change the result. Without an endpoint it gets port 1 of the loopback,
    // where no hub answers; a run that should not need the network then fails if it tries to use
    // it.
    ProcessResult run(const std::vector<std::string>& arguments, const std::string& endpoint = "http://127.0.0.1:1",
                      const std::map<std::string, std::optional<std::string>>& extra = {}, bool asAnyUser = false) {
        ProcessSpec spec;
        spec.argv = {VOKT_E2E_MODEL_COMMAND};
        spec.argv.insert(spec.argv.end(), arguments.begin(), arguments.end());
        spec.environment = {{"HF_HOME", (scratch_.path() / "hf").string()},
                            {"HF_HUB_CACHE", std::nullopt},
                            {"HUGGINGFACE_HUB_CACHE", std::nullopt},
                            {"XDG_CACHE_HOME", std::nullopt},
                            {"VOKT_HUB_SYSTEM_CACHE", system().string()},
                            {"HF_ENDPOINT", endpoint},
                            {"HF_TOKEN", std::nullopt},
                            {"HF_HUB_OFFLINE", std::nullopt},
                            {"HF_HUB_ETAG_TIMEOUT", "10"},
                            {"HF_HUB_DOWNLOAD_TIMEOUT", "10"}};
        // Loopback only, never through a proxy.
        for (const char* proxy : {"http_proxy", "https_proxy", "all_proxy", "no_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                                  "ALL_PROXY", "NO_PROXY"})
            spec.environment[proxy] = std::nullopt;
        // Applied last, so a test's own value replaces the default: {"HF_HUB_OFFLINE", "1"} takes
        // the place of the unset one above.
        for (const auto& [name, value] : extra) spec.environment[name] = value;
        // Numbered, so that a later run in the same test does not mix its output with an earlier
        // one's.
        spec.captureDirectory = (scratch_.path() / ("run" + std::to_string(++runs_))).string();
        fs::create_directories(spec.captureDirectory);
        spec.timeout = std::chrono::milliseconds(60000);
        // Permission bits do not hold root back, so a test that counts on them sets asAnyUser.
        return vokt::test::runProcess(asAnyUser ? vokt::test::boundByPermissions(spec) : spec);
    }
    ProcessResult fetch(const StubHub& hub, const std::map<std::string, std::optional<std::string>>& extra = {}) {
        return run({"fetch", kModel}, hub.endpoint(), extra);
    }
    // Every file of the snapshot is a relative link to its blob, holding
    // what the hub serves.
    void expectFetched(const StubHub& hub) {
        for (const char* file :
             {"config.json", "preprocessor_config.json", "vocab.json", "tokenizer_config.json", "model.safetensors"}) {
            const fs::path link = snapshot() / file;
            // A failed ASSERT leaves this helper only; the calling test goes on after it.
            ASSERT_TRUE(fs::is_symlink(link)) << link;
            // From snapshots/<commit>/ two steps up lead to the model's folder, where blobs lies,
            // so the links still work when the whole cache is moved.
            EXPECT_EQ(fs::read_symlink(link), "../../blobs/" + hub.etag(file)) << file;
            // Compared with == so that a mismatch does not print megabytes of model.
            EXPECT_TRUE(readFile(link.string()) == hub.served(file)) << file << " differs from the hub's";
        }
        // The ref is the bare commit, without a line break.
        EXPECT_EQ(readFile((repo(cache()) / "refs" / "main").string()), kCommit);
        // A leftover partial file would mean that a finished download was not renamed to its blob.
        for (const auto& entry : fs::directory_iterator(repo(cache()) / "blobs"))
            EXPECT_NE(entry.path().extension(), ".incomplete") << entry.path();
    }

    vokt::test::ScratchFolder scratch_;
    int runs_ = 0;
};

// Across these tests the exit statuses are 0 for success, 1 when the model is not to be had
// locally, 2 for wrong usage, 3 when the hub lacks or refuses it, 4 for the network, 5 for a wrong
// checksum and 6 for local files. Scripts can depend on them, so changing one breaks more than a
// test.
TEST_F(VoktModel, HelpVersionAndWrongOptions) {
    const ProcessResult help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    // rfind from position 0 matches only at the start, so this tests for a prefix.
    EXPECT_EQ(help.out.rfind("Usage: vokt-model fetch", 0), 0u) << help.out;
    const ProcessResult version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("vokt-model ", 0), 0u);
    const ProcessResult unknown = run({"fetch", kModel, "--bogus"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.err, "vokt-model: unknown option --bogus\nTry 'vokt-model --help'.\n");
    const ProcessResult badName = run({"fetch", "a/b/c"});
    EXPECT_EQ(badName.status, 2);
    EXPECT_NE(badName.err.find("is not a model on the hub"), std::string::npos) << badName.err;
}

TEST_F(VoktModel, CleanFetchLeavesTheHubsLayout) {
    const StubHub hub(scratch_, "normal");
    const ProcessResult result = fetch(hub);
    ASSERT_EQ(result.status, 0) << result.err;
    // Standard output holds the snapshot's path and nothing else, so a script can capture it; the
    // progress goes to standard error.
    EXPECT_EQ(result.out, snapshot().string() + "\n");
    expectFetched(hub);
    // Only what a CTC model needs.
    EXPECT_FALSE(fs::exists(snapshot() / "pytorch_model.bin"));
    EXPECT_FALSE(fs::exists(snapshot() / "README.md"));
    EXPECT_FALSE(fs::exists(snapshot() / "onnx"));
    // The unneeded weights are not even asked for, which an absent file alone would not show.
    EXPECT_EQ(hub.log().find("pytorch_model.bin"), std::string::npos) << hub.log();
    EXPECT_NE(result.err.find("model.safetensors: 3.0 MB, SHA-256 verified"), std::string::npos) << result.err;
    // Plain lines off a terminal.
    EXPECT_EQ(result.err.find('\r'), std::string::npos);
}

TEST_F(VoktModel, CutDownloadResumesWithARangeRequestAndEndsVerified) {
    const StubHub hub(scratch_, "cut-once");
    const ProcessResult result = fetch(hub);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("model.safetensors: the download broke off at"), std::string::npos) << result.err;
    // The log shows the resumption itself; a download begun again from the start would also end
    // verified.
    EXPECT_NE(hub.log().find("\"range\": \"bytes="), std::string::npos) << hub.log();
    expectFetched(hub);
}

// The partial file has to outlive the process that wrote it. The first stub cuts each transfer
// until the command gives up, and a second run against a working stub must go on from the bytes on
// disk.
TEST_F(VoktModel, DownloadCutInOneRunIsResumedByTheNext) {
    const fs::path partial;
    {
        // Its own name keeps its log apart, so the range looked for below can only come from the
        // second run.
        const StubHub cutting(scratch_, "cut-always", "cutting");
        const ProcessResult cut = fetch(cutting);
        EXPECT_EQ(cut.status, 4) << cut.err;
        EXPECT_NE(cut.err.find("the same command resumes from there"), std::string::npos) << cut.err;
    }
    const StubHub hub(scratch_, "normal");
    // The partial file is named by the etag, which is why the second stub, serving the same
    // content, leads to the same file.
    const fs::path incomplete = repo(cache()) / "blobs" / (hub.etag("model.safetensors") + ".incomplete");
    ASSERT_TRUE(fs::exists(incomplete));
    // Measured before the second fetch, which renames the file. With 1000 bytes kept, the request
    // must say "bytes=1000-".
    const auto kept = fs::file_size(incomplete);
    EXPECT_GT(kept, 0u);
    const ProcessResult resumed = fetch(hub);
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_NE(hub.log().find("\"range\": \"bytes=" + std::to_string(kept) + "-\""), std::string::npos) << hub.log();
    expectFetched(hub);
}

TEST_F(VoktModel, WrongChecksumIsRefusedAndLeavesNoBlob) {
    const StubHub hub(scratch_, "corrupt");
    const ProcessResult result = fetch(hub);
    EXPECT_EQ(result.status, 5) << result.err;
    EXPECT_NE(result.err.find("model.safetensors: the download's SHA-256 is"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("the download was deleted"), std::string::npos) << result.err;
    const fs::path blobs = repo(cache()) / "blobs";
    // Neither the blob nor the partial file may stay: resuming would only add to wrong bytes.
    // Without the link and refs/main, the revision does not pass for a complete one.
    EXPECT_FALSE(fs::exists(blobs / hub.etag("model.safetensors")));
    EXPECT_FALSE(fs::exists(blobs / (hub.etag("model.safetensors") + ".incomplete")));
    EXPECT_FALSE(fs::exists(snapshot() / "model.safetensors"));
    EXPECT_FALSE(fs::exists(repo(cache()) / "refs" / "main"));
    // The other files may already be in the cache, yet an incomplete model must not be found.
    EXPECT_NE(run({"where", kModel}).status, 0);
}

TEST_F(VoktModel, OfflineTakesACompleteRevisionFromTheCacheWithoutTheNetwork) {
    // With an empty cache, offline mode must fail as "not here" (1), not as a network failure (4).
    const ProcessResult missing = run({"fetch", kModel}, "http://127.0.0.1:1", {{"HF_HUB_OFFLINE", "1"}});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("HF_HUB_OFFLINE is set, so nothing is downloaded"), std::string::npos) << missing.err;
    {
        const StubHub hub(scratch_, "normal");
        ASSERT_EQ(fetch(hub).status, 0);
    }
    // A working hub is within reach here, so its empty log proves that offline mode sent no
    // request, rather than that one failed.
    const StubHub watching(scratch_, "normal", "watching");
    const ProcessResult offline = fetch(watching, {{"HF_HUB_OFFLINE", "1"}});
    EXPECT_EQ(offline.status, 0) << offline.err;
    EXPECT_EQ(offline.out, snapshot().string() + "\n");
    EXPECT_EQ(watching.log(), "");
    // Removes the link only; the blob stays. A revision counts as complete by its snapshot, not by
    // its blobs.
    fs::remove(snapshot() / "vocab.json");
    const ProcessResult incomplete = fetch(watching, {{"HF_HUB_OFFLINE", "1"}});
    EXPECT_EQ(incomplete.status, 1);
    EXPECT_NE(incomplete.err.find("lacks vocab.json"), std::string::npos) << incomplete.err;
}

TEST_F(VoktModel, ModelTheHubDoesNotHaveOrRefusesIsSaidSo) {
    const StubHub hub(scratch_, "normal");
    const ProcessResult unknown = run({"fetch", "test/no-such-model"}, hub.endpoint());
    EXPECT_EQ(unknown.status, 3);
    EXPECT_NE(unknown.err.find("has no such model, revision or file"), std::string::npos) << unknown.err;
    EXPECT_NE(unknown.err.find("HTTP 404: Repository not found"), std::string::npos) << unknown.err;
    // The part after "@" is the revision. The hub's own words must reach the user, as they tell a
    // wrong revision from a wrong name.
    const ProcessResult revision = run({"fetch", std::string(kModel) + "@v9"}, hub.endpoint());
    EXPECT_EQ(revision.status, 3);
    EXPECT_NE(revision.err.find("Invalid rev id: v9"), std::string::npos) << revision.err;
    const ProcessResult gated = run({"fetch", "test/gated"}, hub.endpoint());
    EXPECT_EQ(gated.status, 3);
    EXPECT_NE(gated.err.find("the hub refuses it (HTTP 403"), std::string::npos) << gated.err;
    // A refused fetch leaves no folder for the model behind.
    EXPECT_FALSE(fs::exists(cache() / "models--test--no-such-model"));
}

TEST_F(VoktModel, WhereFindsTheUsersCacheThenTheSystemWideOne) {
    const ProcessResult absent = run({"where", kModel});
    EXPECT_EQ(absent.status, 1);
    EXPECT_EQ(absent.out, "");
    EXPECT_NE(absent.err.find("fetch it with \"vokt-model fetch test/tiny-ctc\""), std::string::npos) << absent.err;
    // The message names the places searched, the system-wide cache among them.
    EXPECT_NE(absent.err.find(system().string()), std::string::npos) << absent.err;

    const StubHub hub(scratch_, "normal");
    const ProcessResult systemWide = run({"fetch", "--system", kModel}, hub.endpoint());
    ASSERT_EQ(systemWide.status, 0) << systemWide.err;
    const std::string inSystem = (repo(system()) / "snapshots" / kCommit).string() + "\n";
    // Only the system-wide cache has the model so far, so the search must go past the user's empty
    // one.
    EXPECT_EQ(run({"where", kModel}).out, inSystem);
    ASSERT_EQ(fetch(hub).status, 0);
    // Now both have it, and the user's comes first; with --system the user's is passed over.
    EXPECT_EQ(run({"where", kModel}).out, snapshot().string() + "\n");
    EXPECT_EQ(run({"where", "--system", kModel}).out, inSystem);
    // A path to a snapshot is accepted in place of a name and comes back unchanged.
    EXPECT_EQ(run({"where", snapshot().string()}).out, snapshot().string() + "\n");
}

TEST_F(VoktModel, TokenGoesToTheHubAsBearer) {
    const StubHub hub(scratch_, "normal");
    ASSERT_EQ(fetch(hub, {{"HF_TOKEN", "hf_test_token"}}).status, 0);
    EXPECT_NE(hub.log().find("\"authorization\": \"Bearer hf_test_token\""), std::string::npos) << hub.log();
    // The first check is met by a single request with the token; this one fails if a request went
    // out without it.
    EXPECT_EQ(hub.log().find("\"authorization\": \"\""), std::string::npos);
}

TEST_F(VoktModel, HubThatNeverAnswersTimesOut) {
    const StubHub hub(scratch_, "stall");
    const auto start = std::chrono::steady_clock::now();
    // One second replaces the 10 that run sets.
    const ProcessResult result = fetch(hub, {{"HF_HUB_ETAG_TIMEOUT", "1"}});
    // The limit lies well above the one-second wait, to allow for a slow machine, and well below
    // the 60 s at which the run itself would be stopped.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    EXPECT_EQ(result.status, 4) << result.err;
    EXPECT_NE(result.err.find("HF_HUB_ETAG_TIMEOUT gives the seconds to wait"), std::string::npos) << result.err;
}

TEST_F(VoktModel, NoHubAtTheEndpointIsANetworkFailure) {
    const ProcessResult result = run({"fetch", kModel}, "http://127.0.0.1:1");
    EXPECT_EQ(result.status, 4) << result.err;
    // The URL shows what is asked first: the model's name keeps its "/", and the revision is main
    // when none is given.
    EXPECT_NE(result.err.find("GET http://127.0.0.1:1/api/models/test/tiny-ctc/revision/main: "), std::string::npos)
        << result.err;
}

TEST_F(VoktModel, FullDiskStopsTheFetchAndKeepsWhatItHas) {
    const StubHub hub(scratch_, "normal");
    const fs::path blobs = repo(cache()) / "blobs";
    // No fetch has run yet, so the folder must be made before the link can be placed in it.
    fs::create_directories(blobs);
    // The command opens this link as the partial file of an earlier run. The device is not a
    // regular file, so its size counts as 0 and the download starts at the beginning; the first
    // write then fails as on a full disk, while the small files are written normally.
    fs::create_symlink("/dev/full", blobs / (hub.etag("model.safetensors") + ".incomplete"));
    const ProcessResult result = fetch(hub);
    EXPECT_EQ(result.status, 6) << result.err;
    EXPECT_NE(result.err.find("No space left on device"), std::string::npos) << result.err;
    // What could not be written must not appear under the blob's final name.
    EXPECT_FALSE(fs::exists(blobs / hub.etag("model.safetensors")));
}

TEST_F(VoktModel, SystemWideCacheThatCannotBeWrittenSaysSudo) {
    const StubHub hub(scratch_, "normal");
    fs::create_directories(system());
    // Mode 0555: the folder can be read and entered but nothing can be created in it.
    fs::permissions(system(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const ProcessResult result = run({"fetch", "--system", kModel}, hub.endpoint(), {}, true);
    // Given back before the checks, so that the scratch folder can be cleared away even when one
    // of them fails.
    fs::permissions(system(), fs::perms::owner_all);
    EXPECT_EQ(result.status, 6) << result.err;
    EXPECT_NE(result.err.find("Permission denied"), std::string::npos) << result.err;
    // The advice repeats the user's own command, model included, ready to be run again.
    EXPECT_NE(result.err.find("sudo vokt-model fetch --system test/tiny-ctc"), std::string::npos) << result.err;
}

}  // namespace
