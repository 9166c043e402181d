/*
 * Checks the parsers on literal text and HubApi against a scripted transport, so no test touches a
 * network. The HubApiCalls tests script an answer for a method and URL, call the API, and then
 * look at the result or at the requests that the transport recorded. The parameterized tests at
 * the end map each HTTP status to its kind of failure and its wording. Failures are compared by
 * kind through failureOf, with the message looked at only where its words matter.
 */
#include "hub_api.h"

#include <gtest/gtest.h>

#include "scripted_transport.h"

namespace vokt::reference::hub {
namespace {

using test::answer;
using test::ScriptedTransport;

// Both values are lower case and of full length, 40 and 64 digits, so they pass the parsers'
// checks and come back unchanged.
const std::string kCommit = "22aad52d435eb6dbaf354bdad9b0da84ce7d6156";
const std::string kSha256 = "8aa76ab2243c81747a1f832954586bc566090c83a0ac167df6f31f0fa917d74a";

// Only a FetchError is caught; another exception escapes and fails the test. When nothing is
// thrown, the test is already marked as failed, and Usage is returned because a value is needed;
// no caller here expects it.
template <typename Call>
Failure failureOf(Call call, std::string* message = nullptr) {
    try {
        call();
    } catch (const FetchError& e) {
        if (message) *message = e.what();
        return e.failure();
    }
    ADD_FAILURE() << "no failure";
    return Failure::Usage;
}

TEST(HubApi, RevisionGivesTheCommitAndEveryFile) {
    const RevisionInfo info =
        parseRevisionInfo(R"({"id":"org/name","sha":")" + kCommit +
                          R"(","siblings":[{"rfilename":"config.json"},{"rfilename":"onnx/model.onnx"}],"likes":3})");
    EXPECT_EQ(info.commit, kCommit);
    EXPECT_EQ(info.files, (std::vector<std::string>{"config.json", "onnx/model.onnx"}));
}

TEST(HubApi, AnswersThatAreNotTheHubsAreNetworkFailures) {
    // In order: no JSON, no object, no "sha", a "sha" that is no hash, a sibling without
    // "rfilename", and siblings that are no list. The valid commit in the last two lets the parser
    // get as far as the siblings.
    for (const std::string& json :
         {std::string("<html>busy</html>"), std::string("[]"), std::string(R"({"siblings":[]})"),
          std::string(R"({"sha":"../../etc"})"), R"({"sha":")" + kCommit + R"(","siblings":[{"name":1}]})",
          R"({"sha":")" + kCommit + R"(","siblings":{}})"})
        EXPECT_EQ(failureOf([&] { parseRevisionInfo(json); }), Failure::Network) << json;
}

// The three entries cover a file kept in Git, a large file and a folder. Only the first two come
// back, and each has just one of gitObject and sha256 filled.
TEST(HubApi, TreeTellsLargeFilesFromGitOnesAndSkipsFolders) {
    const std::vector<RepoFile> files = parseTree(
        R"([{"type":"file","oid":"8ca9cc7496e145e37d09cec17d0c3bf9b8523c8e","size":1596,"path":"config.json"},
            {"type":"file","oid":"942562678fb28df86c055027c18216fa2a7cb5dd","size":377607901,
             "lfs":{"oid":")" +
        kSha256 + R"(","size":377607901,"pointerSize":134},"path":"model.safetensors"},
            {"type":"directory","oid":"0","size":0,"path":"onnx"}])");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].path, "config.json");
    EXPECT_EQ(files[0].size, 1596u);
    EXPECT_EQ(files[0].gitObject, "8ca9cc7496e145e37d09cec17d0c3bf9b8523c8e");
    EXPECT_EQ(files[0].sha256, "");
    EXPECT_EQ(files[1].sha256, kSha256);
    EXPECT_EQ(files[1].size, 377607901u);
    EXPECT_EQ(files[1].gitObject, "");
    // A missing size, a negative size, an LFS digest of the wrong length, and a type that is no
    // string. The last one reaches the function's outer handler instead of an explicit check.
    for (const char* json :
         {R"([{"type":"file","path":"a"}])", R"([{"type":"file","path":"a","size":-1}])",
          R"([{"type":"file","path":"a","size":1,"lfs":{"oid":"short"}}])", R"([{"type":7,"path":"a","size":1}])"})
        EXPECT_EQ(failureOf([&] { parseTree(json); }), Failure::Network) << json;
}

TEST(HubApi, EtagBecomesABlobNameOrIsRefused) {
    EXPECT_EQ(blobName("\"" + kSha256 + "\""), kSha256);
    EXPECT_EQ(blobName("W/\"abc-1\""), "abc-1");
    // The second is empty once its quotes are gone, the third fails on its leading dot alone, and
    // the last on its slash alone.
    for (const char* etag : {"\"../../x\"", "\"\"", "\".hidden\"", "\"a/b\""})
        EXPECT_EQ(failureOf([&] { blobName(etag); }), Failure::Network) << etag;
}

TEST(HubApi, RevisionIsOnePathSegmentInTheUrl) {
    // The same slash is encoded or kept depending on the flag: a revision is one segment, a file's
    // path may have several.
    EXPECT_EQ(urlEncoded("refs/pr/1", false), "refs%2Fpr%2F1");
    EXPECT_EQ(urlEncoded("v1.0 final", true), "v1.0%20final");
    EXPECT_EQ(urlEncoded("sub/a b.json", true), "sub/a%20b.json");
}

TEST(HubApi, NextPageComesFromTheLinkHeader) {
    EXPECT_EQ(nextPageLink(R"(<https://hub/api/models/o/n/tree/c?cursor=x>; rel="next")"),
              "https://hub/api/models/o/n/tree/c?cursor=x");
    // The wanted link comes second, so a parser that took the first address would return p1 and
    // fail.
    EXPECT_EQ(nextPageLink(R"(<https://hub/p1>; rel="prev", <https://hub/p3>; rel="next")"), "https://hub/p3");
    EXPECT_EQ(nextPageLink(R"(<https://hub/p1>; rel="prev")"), "");
    EXPECT_EQ(nextPageLink(""), "");
}

class HubApiCalls : public ::testing::Test {
protected:
    HubApiCalls() { settings_.endpoint = "https://hub.test"; }
    // Each call builds a new HubApi with a copy of settings_, so a test has to change the settings
    // before calling api(). The transport is shared by reference, which is why its record can be
    // read afterwards.
    HubApi api() { return HubApi(transport_, settings_); }
    const std::string resolve_ = "https://hub.test/org/name/resolve/" + kCommit + "/model.safetensors";

    NetworkSettings settings_;
    ScriptedTransport transport_;
};

TEST_F(HubApiCalls, RevisionIsAskedWithTheTokenAndTheMetadataTimeout) {
    settings_.token = "hf_secret";
    settings_.metadataTimeout = std::chrono::seconds(3);
    // The scripted URL has the revision's slashes as %2F, so the test also covers the encoding of
    // the path.
    transport_.on("GET", "https://hub.test/api/models/org/name/revision/refs%2Fpr%2F1",
                  [](const HttpRequest&, const BodySink&) { return answer(200, R"({"sha":")" + kCommit + "\"}"); });
    EXPECT_EQ(api().revision("org/name", "refs/pr/1").commit, kCommit);
    ASSERT_EQ(transport_.requests.size(), 1u);
    // The whole list is compared, so an extra header would fail the test too.
    EXPECT_EQ(transport_.requests[0].headers, std::vector<std::string>{"Authorization: Bearer hf_secret"});
    EXPECT_EQ(transport_.requests[0].timeout, std::chrono::seconds(3));
}

TEST_F(HubApiCalls, LargeFilesRedirectIsReadNotFollowed) {
    transport_.on("HEAD", resolve_, [](const HttpRequest& request, const BodySink&) {
        EXPECT_FALSE(request.followRedirects);
        // The two ETags differ on purpose: the expected result is the linked one, and reading the
        // plain one would give the 40-digit name.
        return answer(302, "",
                      {{"location", "https://cdn.test/x"},
                       {"etag", "\"942562678fb28df86c055027c18216fa2a7cb5dd\""},
                       {"x-linked-etag", "\"" + kSha256 + "\""},
                       {"x-repo-commit", kCommit}});
    });
    const FileMetadata metadata = api().metadata("org/name", kCommit, "model.safetensors");
    EXPECT_EQ(metadata.etag, kSha256);
    EXPECT_EQ(metadata.commit, kCommit);
}

TEST_F(HubApiCalls, RenamedModelsRelativeRedirectIsFollowed) {
    transport_.on("HEAD", resolve_, [](const HttpRequest&, const BodySink&) {
        // This redirect carries no ETag, so the expected value can only come from the second
        // answer.
        return answer(307, "", {{"location", "/new-org/name/resolve/" + kCommit + "/model.safetensors"}});
    });
    transport_.on("HEAD", "https://hub.test/new-org/name/resolve/" + kCommit + "/model.safetensors",
                  [](const HttpRequest&, const BodySink&) {
                      return answer(200, "", {{"etag", "\"" + kSha256 + "\""}, {"x-repo-commit", kCommit}});
                  });
    EXPECT_EQ(api().metadata("org/name", kCommit, "model.safetensors").etag, kSha256);
}

TEST_F(HubApiCalls, MetadataWithoutAnEtagIsRefused) {
    // The status is a success, so the failure comes from the check for an empty ETag and not from
    // refusal.
    transport_.on("HEAD", resolve_, [](const HttpRequest&, const BodySink&) { return answer(200); });
    EXPECT_EQ(failureOf([&] { api().metadata("org/name", kCommit, "model.safetensors"); }), Failure::Network);
}

TEST_F(HubApiCalls, TreeFollowsItsPages) {
    const std::string first = "https://hub.test/api/models/org/name/tree/" + kCommit;
    transport_.on("GET", first, [](const HttpRequest&, const BodySink&) {
        // The link is relative, so the second page is found only if tree puts the endpoint in
        // front of it.
        return answer(200, R"([{"type":"file","oid":"a","size":1,"path":"a.json"}])",
                      {{"link", "</api/models/org/name/tree/" + kCommit + "?cursor=2>; rel=\"next\""}});
    });
    transport_.on("GET", first + "?cursor=2", [](const HttpRequest&, const BodySink&) {
        return answer(200, R"([{"type":"file","oid":"b","size":2,"path":"b.json"}])");
    });
    const std::vector<RepoFile> files = api().tree("org/name", kCommit);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[1].path, "b.json");
}

TEST_F(HubApiCalls, NoConnectionIsANetworkFailureThatSaysWhy) {
    transport_.on("GET", "https://hub.test/api/models/org/name/revision/main", [](const HttpRequest&, const BodySink&) {
        // The second argument marks the error as a timeout, which is what adds the hint about
        // HF_HUB_ETAG_TIMEOUT to the message.
        throw TransportError("Operation too slow", true);
        // Never reached, but it gives the lambda its return type; with the throw alone it would be
        // void.
        return HttpResponse{};
    });
    std::string message;
    EXPECT_EQ(failureOf([&] { api().revision("org/name", "main"); }, &message), Failure::Network);
    EXPECT_NE(message.find("Operation too slow (HF_HUB_ETAG_TIMEOUT"), std::string::npos) << message;
}

// `says` is a phrase that the message must contain, picked to tell the branches of refusal apart.
struct RefusalCase {
    long status;
    Failure failure;
    const char* says;
};

// GoogleTest finds this by argument-dependent lookup and prints the status in place of the
// struct's raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << "HTTP " << c.status; }

class HubApiRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(HubApiRefusal, StatusPicksTheKindAndTheHubsReasonIsKept) {
    const RefusalCase& c = GetParam();
    const FetchError error =
        HubApi::refusal(answer(c.status, R"({"error":"the hub's words"})"), "GET https://hub.test/x", "org/name");
    EXPECT_EQ(error.failure(), c.failure);
    const std::string message = error.what();
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
    EXPECT_NE(message.find("HTTP " + std::to_string(c.status) + ": the hub's words"), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(Cases, HubApiRefusal,
                         ::testing::Values(RefusalCase{401, Failure::NotOnHub, "has no such model"},
                                           RefusalCase{404, Failure::NotOnHub, "has no such model"},
                                           RefusalCase{403, Failure::NotOnHub, "refuses it"},
                                           RefusalCase{429, Failure::Network, "try again later"},
                                           RefusalCase{502, Failure::Network, "the hub answers"}),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) {
                             // Test names must be unique and made of letters and digits, which
                             // holds as long as each status appears once.
                             return "Http" + std::to_string(info.param.status);
                         });

}  // namespace
}  // namespace vokt::reference::hub
