/*
 * Checks the cache layout of one model and what is read back from it. The path tests compare plain
 * strings, with no cache on disk. The ref and snapshot tests build theirs in a scratch folder,
 * then change it step by step, so the order of writes and checks matters.
 */
#include <vokt/reference/hub/repo_folder.h>

#include <gtest/gtest.h>

#include <vokt/test/scratch_folder.h>

#include "cache_fixture.h"

namespace vokt::reference::hub {
namespace {

using test::commitOf;
using test::putSnapshot;
using test::writeText;

// Parsed before main runs, so a name that parseModelName refused would end the program before any
// test.
const ModelName kModel = parseModelName("facebook/wav2vec2-base-960h");

TEST(RepoFolder, PathsAreThoseOfThePythonClient) {
    const RepoFolder repo("/c", kModel);
    EXPECT_EQ(repo.root(), "/c/models--facebook--wav2vec2-base-960h");
    EXPECT_EQ(repo.blob("e1"), "/c/models--facebook--wav2vec2-base-960h/blobs/e1");
    EXPECT_EQ(repo.incompleteBlob("e1"), "/c/models--facebook--wav2vec2-base-960h/blobs/e1.incomplete");
    EXPECT_EQ(repo.snapshot("c1"), "/c/models--facebook--wav2vec2-base-960h/snapshots/c1");
    // The revision's own refs/ is kept below the folder refs, hence the doubled name.
    EXPECT_EQ(repo.ref("refs/pr/1"), "/c/models--facebook--wav2vec2-base-960h/refs/refs/pr/1");
    EXPECT_EQ(repo.lock("e1"), "/c/.locks/models--facebook--wav2vec2-base-960h/e1.lock");
}

TEST(RepoFolder, LinksClimbOutOfEachFolderOfTheFile) {
    EXPECT_EQ(RepoFolder::linkTarget("config.json", "e1"), "../../blobs/e1");
    // Two slashes add two climbs to the two that leave the snapshot.
    EXPECT_EQ(RepoFolder::linkTarget("onnx/sub/model.onnx", "e1"), "../../../../blobs/e1");
}

TEST(RepoFolder, RefHoldsACommitAndNothingElse) {
    vokt::test::ScratchFolder scratch;
    const RepoFolder repo(scratch.path(), kModel);
    EXPECT_FALSE(repo.refCommit("main"));
    writeText(repo.ref("main"), commitOf('a'));
    EXPECT_EQ(repo.refCommit("main"), commitOf('a'));
    writeText(repo.ref("main"), commitOf('b') + "\n");
    EXPECT_EQ(repo.refCommit("main"), commitOf('b'));
    writeText(repo.ref("main"), "not a commit");
    EXPECT_FALSE(repo.refCommit("main"));
    writeText(repo.ref("refs/pr/1"), commitOf('c'));
    // Not a hash, so commitOf has to read the ref just written.
    EXPECT_EQ(repo.commitOf("refs/pr/1"), commitOf('c'));
    // A commit stands for itself, ref or not.
    EXPECT_EQ(repo.commitOf(commitOf('d')), commitOf('d'));
}

TEST(RepoFolder, MissingFilesAreAbsentOrLinkedToABlobThatIsGone) {
    vokt::test::ScratchFolder scratch;
    const RepoFolder repo(scratch.path(), kModel);
    putSnapshot(repo, commitOf('1'), {{"config.json", "{}"}, {"vocab.json", "{}"}});
    EXPECT_TRUE(repo.missingFiles(commitOf('1'), {"config.json", "vocab.json"}).empty());
    // Only the blob goes: the link in the snapshot stays, and config.json has a blob of its own.
    std::filesystem::remove(repo.blob("etag-vocab.json"));
    // model.safetensors was never put there; the result keeps the order asked for.
    EXPECT_EQ(repo.missingFiles(commitOf('1'), {"config.json", "vocab.json", "model.safetensors"}),
              (std::vector<std::string>{"vocab.json", "model.safetensors"}));
}

}  // namespace
}  // namespace vokt::reference::hub
