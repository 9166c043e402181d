/*
 * Runs locate against two scratch caches, one for the user and one for the system, that each test
 * fills through the helpers of cache_fixture.h. Successful lookups are judged by the fields of the
 * LocatedModel, failed ones by the text of the error, which the fixture's failure() catches and
 * returns. The parameterised suite covers which cache wins; the single tests cover revisions,
 * messages, plain folders and the list of required files.
 */
#include <vokt/reference/hub/model_locator.h>

#include <gtest/gtest.h>

#include <vokt/reference/operation_error.h>
#include <vokt/test/scratch_folder.h>

#include "cache_fixture.h"

namespace vokt::reference::hub {
namespace {

using test::commitOf;
using test::ctcFiles;
using test::putSnapshot;
using test::writeText;

constexpr char kName[] = "facebook/wav2vec2-base-960h";

class ModelLocator : public ::testing::Test {
protected:
    std::filesystem::path user() const { return scratch_.path() / "user"; }
    std::filesystem::path system() const { return scratch_.path() / "system"; }
    // The order matters: locate takes the first complete snapshot, so the precedence cases below
    // rest on the user's cache coming first.
    std::vector<std::filesystem::path> caches() const { return {user(), system()}; }
    RepoFolder repoIn(const std::filesystem::path& cache, const std::string& name = kName) const {
        return RepoFolder(cache, parseModelName(name));
    }
    // The description of the OperationError that locate throws.
    std::string failure(const std::string& spec) const {
        // Another type of exception is not caught here and fails the test by itself.
        try {
            locate(spec, caches());
        } catch (const OperationError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::ModelMissing);
            return e.what();
        }
        // Reached only when locate returned. ADD_FAILURE records the failure without leaving the
        // function, and the empty text returned next makes a caller's search for a phrase fail as
        // well.
        ADD_FAILURE() << spec << " was located";
        return {};
    }

    vokt::test::ScratchFolder scratch_;
};

TEST_F(ModelLocator, NameResolvesThroughRefsMainToItsSnapshot) {
    putSnapshot(repoIn(user()), commitOf('1'), ctcFiles());
    const LocatedModel located = locate(kName, caches());
    EXPECT_EQ(located.folder, repoIn(user()).snapshot(commitOf('1')));
    EXPECT_EQ(located.repo, kName);
    EXPECT_EQ(located.revision, "main");
    EXPECT_EQ(located.commit, commitOf('1'));
    EXPECT_EQ(located.cache, user());
}

TEST_F(ModelLocator, RevisionPicksItsOwnRefOrCommit) {
    putSnapshot(repoIn(user()), commitOf('1'), ctcFiles(), "main");
    putSnapshot(repoIn(user()), commitOf('2'), ctcFiles(), "v2");
    // Commit 3 is asked for below by its hash, not by a ref's name.
    putSnapshot(repoIn(user()), commitOf('3'), ctcFiles(), "");
    EXPECT_EQ(locate(std::string(kName) + "@v2", caches()).commit, commitOf('2'));
    EXPECT_EQ(locate(std::string(kName) + "@" + commitOf('3'), caches()).commit, commitOf('3'));
    // No ref "v3" exists, so the search ends in the error, whose command must keep "@v3"; without
    // it the user would fetch main instead.
    EXPECT_NE(failure(std::string(kName) + "@v3").find("vokt-model fetch facebook/wav2vec2-base-960h@v3"),
              std::string::npos);
}

// One row of the precedence table. userComplete and userIncomplete both write commit 1 into the
// user's cache, so a row sets at most one of them.
struct CacheCase {
    const char* what;
    bool userComplete;
    bool userIncomplete;  // a snapshot without model.safetensors
    bool systemComplete;
    const char* foundIn;  // "user", "system" or null
};

// GoogleTest finds this by argument-dependent lookup and prints the row's label in place of its
// raw bytes.
void PrintTo(const CacheCase& c, std::ostream* os) { *os << c.what; }

class ModelLocatorCaches : public ModelLocator, public ::testing::WithParamInterface<CacheCase> {};

TEST_P(ModelLocatorCaches, TheUsersCacheFirstThenTheSystemWideOne) {
    const CacheCase& c = GetParam();
    std::map<std::string, std::string> partial = ctcFiles();
    partial.erase("model.safetensors");
    if (c.userComplete) putSnapshot(repoIn(user()), commitOf('1'), ctcFiles());
    if (c.userIncomplete) putSnapshot(repoIn(user()), commitOf('1'), partial);
    if (c.systemComplete) putSnapshot(repoIn(system()), commitOf('2'), ctcFiles());
    if (!c.foundIn) {
        // The text is not needed: failure() already checks that locate throws and that the kind is
        // ModelMissing.
        failure(kName);
        return;
    }
    const LocatedModel located = locate(kName, caches());
    // Made a std::string so that == compares the characters and not two pointers.
    EXPECT_EQ(located.cache, std::string(c.foundIn) == "user" ? user() : system()) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, ModelLocatorCaches,
                         ::testing::Values(CacheCase{"user only", true, false, false, "user"},
                                           CacheCase{"system only", false, false, true, "system"},
                                           CacheCase{"both", true, false, true, "user"},
                                           CacheCase{"user incomplete", false, true, true, "system"},
                                           CacheCase{"neither", false, false, false, nullptr},
                                           CacheCase{"user incomplete only", false, true, false, nullptr}),
                         [](const ::testing::TestParamInfo<CacheCase>& info) {
                             // GoogleTest takes only letters, digits and underscores in these
                             // names, so "user incomplete only" becomes "user_incomplete_only".
                             std::string name = info.param.what;
                             for (char& c : name)
                                 if (c == ' ') c = '_';
                             return name;
                         });

TEST_F(ModelLocator, MissingModelNamesTheFetchCommandAndTheFoldersSearched) {
    const std::string message = failure(kName);
    // The closing quote is part of the search: it proves that the command ends at the model's
    // name, with no "@main" after it.
    EXPECT_NE(message.find("vokt-model fetch facebook/wav2vec2-base-960h\""), std::string::npos) << message;
    EXPECT_NE(message.find("sudo vokt-model fetch --system facebook/wav2vec2-base-960h"), std::string::npos) << message;
    EXPECT_NE(message.find(user().string()), std::string::npos) << message;
    EXPECT_NE(message.find(system().string()), std::string::npos) << message;
}

TEST_F(ModelLocator, SnapshotMissingAFileIsNamedWithWhatItLacks) {
    std::map<std::string, std::string> files = ctcFiles();
    files.erase("vocab.json");
    putSnapshot(repoIn(user()), commitOf('1'), files);
    const std::string message = failure(kName);
    EXPECT_NE(message.find(repoIn(user()).snapshot(commitOf('1')).string() + " lacks vocab.json"), std::string::npos)
        << message;
}

TEST_F(ModelLocator, LinkToARemovedBlobIsAMissingFile) {
    putSnapshot(repoIn(user()), commitOf('1'), ctcFiles());
    // The snapshot's link stays behind and now leads nowhere, which must count the same as no file
    // at all.
    std::filesystem::remove(repoIn(user()).blob("etag-model.safetensors"));
    EXPECT_NE(failure(kName).find("lacks model.safetensors"), std::string::npos);
}

TEST_F(ModelLocator, FolderIsItselfWhenItHoldsTheModelsFiles) {
    const std::filesystem::path folder = scratch_.path() / "my model";
    // Plain files with no refs or blobs around them: a folder given directly needs none of a
    // cache's layout.
    for (const auto& [name, content] : ctcFiles()) writeText(folder / name, content);
    const LocatedModel located = locate(folder.string(), caches());
    EXPECT_EQ(located.folder, folder);
    EXPECT_TRUE(located.commit.empty());
    EXPECT_TRUE(located.repo.empty());

    std::filesystem::remove(folder / "preprocessor_config.json");
    EXPECT_NE(failure(folder.string()).find("lacks preprocessor_config.json"), std::string::npos);
    // This wording comes only from the folder route, so it also shows that a path to an absent
    // folder is not taken for a hub name.
    EXPECT_NE(failure((scratch_.path() / "nowhere").string()).find("does not exist"), std::string::npos);
}

TEST_F(ModelLocator, NeitherFolderNorNameIsSaidSo) {
    // Two slashes are one too many for a hub name, and no folder of that name is expected in the
    // working directory.
    EXPECT_NE(failure("a/b/c").find("neither a folder nor a model on the hub"), std::string::npos);
    // The empty setting has its own message, given before anything looks at its first character.
    EXPECT_NE(failure("").find("no acoustic model"), std::string::npos);
}

TEST_F(ModelLocator, RequiredFilesAreTheCallersChoice) {
    // With the default list this snapshot would be passed over for want of the other three files.
    putSnapshot(repoIn(user()), commitOf('1'), {{"config.json", "{}"}});
    EXPECT_EQ(locate(kName, caches(), {"config.json"}).commit, commitOf('1'));
    // An empty list leaves nothing to miss, so a revision that resolves to a commit is enough.
    EXPECT_EQ(locate(kName, caches(), {}).commit, commitOf('1'));
}

}  // namespace
}  // namespace vokt::reference::hub
