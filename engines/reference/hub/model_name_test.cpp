/*
 * Checks how a hub name splits into repository, revision and cache folder, and which texts are
 * refused. The first test walks one table through parseModelName: a row either matches in full or
 * must throw BadModelName. The others cover the way back to text and the check for a full commit
 * hash.
 */
#include <vokt/reference/hub/model_name.h>

#include <gtest/gtest.h>

namespace vokt::reference::hub {
namespace {

struct NameCase {
    const char* text;
    const char* repo;  // null: refused
    const char* revision;
    // Leaves the revision out, so org/name@refs/pr/1 and org/name at a commit share
    // models--org--name.
    const char* folder;
};

TEST(ModelName, TakesTheHubsNamesAndNothingElse) {
    // Declared ahead of the table, whose last row keeps the pointer from c_str() and so needs this
    // string alive.
    const std::string tooLong = std::string(48, 'a') + "/" + std::string(48, 'b');  // 97 characters
    const NameCase cases[] = {
        NameCase{"facebook/wav2vec2-base-960h", "facebook/wav2vec2-base-960h", "main",
                 "models--facebook--wav2vec2-base-960h"},
        NameCase{"gpt2", "gpt2", "main", "models--gpt2"},
        NameCase{"Org_1/na.me@v1.0", "Org_1/na.me", "v1.0", "models--Org_1--na.me"},
        NameCase{"org/name@refs/pr/1", "org/name", "refs/pr/1", "models--org--name"},
        NameCase{"org/name@0123456789abcdef0123456789abcdef01234567", "org/name",
                 "0123456789abcdef0123456789abcdef01234567", "models--org--name"},
        NameCase{"", nullptr, nullptr, nullptr}, NameCase{"org/", nullptr, nullptr, nullptr},
        NameCase{"/name", nullptr, nullptr, nullptr}, NameCase{"a/b/c", nullptr, nullptr, nullptr},
        // "--" would make two names share a folder.
        NameCase{"org--x/name", nullptr, nullptr, nullptr}, NameCase{"org/na..me", nullptr, nullptr, nullptr},
        NameCase{"-org/name", nullptr, nullptr, nullptr}, NameCase{"org/name.", nullptr, nullptr, nullptr},
        NameCase{"org/na me", nullptr, nullptr, nullptr}, NameCase{"org/name@", nullptr, nullptr, nullptr},
        // A revision names a file below refs/: none climbs out of it.
        NameCase{"org/name@../../x", nullptr, nullptr, nullptr}, NameCase{"org/name@a//b", nullptr, nullptr, nullptr},
        NameCase{"org/name@/abs", nullptr, nullptr, nullptr}, NameCase{"org/name@a\\b", nullptr, nullptr, nullptr},
        NameCase{"org/name@a b", nullptr, nullptr, nullptr}, NameCase{tooLong.c_str(), nullptr, nullptr, nullptr}};
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.text);
        if (!c.repo) {
            try {
                const ModelName name = parseModelName(c.text);
                // Reached only when a name that must be refused was parsed; the failure is not
                // fatal, so the later rows still run.
                ADD_FAILURE() << "taken as " << name.repo;
            } catch (const BadModelName& e) {
                EXPECT_STRNE(e.what(), "");
            }
            // A refused row has null for its revision and folder too, which the string comparisons
            // below must not be given.
            continue;
        }
        const ModelName name = parseModelName(c.text);
        EXPECT_EQ(name.repo, c.repo);
        EXPECT_EQ(name.revision, c.revision);
        EXPECT_EQ(name.folderName(), c.folder);
    }
}

TEST(ModelName, TextLeavesOutTheDefaultRevision) {
    // An explicit @main and no revision at all give the same text.
    EXPECT_EQ(parseModelName("org/name@main").text(), "org/name");
    EXPECT_EQ(parseModelName("org/name@v2").text(), "org/name@v2");
}

TEST(ModelName, CommitHashIsFortyLowerCaseHexDigits) {
    EXPECT_TRUE(isCommitHash("0123456789abcdef0123456789abcdef01234567"));
    // Forty digits, refused for the capitals alone; the next has the right letters but only 39
    // digits.
    EXPECT_FALSE(isCommitHash("0123456789ABCDEF0123456789abcdef01234567"));
    EXPECT_FALSE(isCommitHash("0123456789abcdef0123456789abcdef0123456"));
    EXPECT_FALSE(isCommitHash("main"));
}

}  // namespace
}  // namespace vokt::reference::hub
