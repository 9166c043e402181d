/*
 * Checks the choice of cache folders against maps that stand in for the environment, so no test
 * sets a real variable. `lookupIn` turns a map into the `Lookup` that the functions take, and a
 * name absent from the map reads as unset.
 */
#include <vokt/reference/hub/cache_folders.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace vokt::reference::hub {
namespace {

using Environment = std::map<std::string, std::string>;

// The returned function holds a reference to the map, which must therefore outlive it. A temporary
// such as `lookupIn({})` works inside a single call expression, as it lives until that full
// expression ends; storing the result in a variable first would leave it dangling.
Lookup lookupIn(const Environment& environment) {
    return [&environment](const char* name) -> const char* {
        const auto it = environment.find(name);
        return it == environment.end() ? nullptr : it->second.c_str();
    };
}

struct FolderCase {
    Environment environment;
    const char* expected;
};

// The first five cases drop the winning variable of the case before, so that each shows the next
// one taking over. "hub" is appended to HF_HOME but not to HF_HUB_CACHE, which names the cache
// itself.
TEST(CacheFolders, UsersFolderFollowsThePythonClientsPrecedence) {
    const FolderCase cases[] = {
        FolderCase{{{"HF_HUB_CACHE", "/a"},
                    {"HUGGINGFACE_HUB_CACHE", "/old"},
                    {"HF_HOME", "/h"},
                    {"XDG_CACHE_HOME", "/x"},
                    {"HOME", "/home/u"}},
                   "/a"},
        FolderCase{{{"HUGGINGFACE_HUB_CACHE", "/old"}, {"HF_HOME", "/h"}, {"HOME", "/home/u"}}, "/old"},
        FolderCase{{{"HF_HOME", "/h"}, {"XDG_CACHE_HOME", "/x"}, {"HOME", "/home/u"}}, "/h/hub"},
        FolderCase{{{"XDG_CACHE_HOME", "/x"}, {"HOME", "/home/u"}}, "/x/huggingface/hub"},
        FolderCase{{{"HOME", "/home/u"}}, "/home/u/.cache/huggingface/hub"},
        // Empty is not given.
        FolderCase{{{"HF_HUB_CACHE", ""}, {"HF_HOME", ""}, {"XDG_CACHE_HOME", ""}, {"HOME", "/home/u"}},
                   "/home/u/.cache/huggingface/hub"},
        // A leading "~" is the home folder, wherever it is given.
        FolderCase{{{"HF_HOME", "~/hf"}, {"HOME", "/home/u"}}, "/home/u/hf/hub"},
        FolderCase{{{"HF_HUB_CACHE", "~"}, {"HOME", "/home/u"}}, "/home/u"},
        FolderCase{{{"XDG_CACHE_HOME", "~/c"}, {"HOME", "/home/u"}}, "/home/u/c/huggingface/hub"},
        FolderCase{{{"HF_HOME", "~other/hf"}, {"HOME", "/home/u"}}, "~other/hf/hub"}};
    for (const FolderCase& c : cases) EXPECT_EQ(userCacheFolder(lookupIn(c.environment)).string(), c.expected);
}

// With no HOME, the folder comes from the account database of the machine running the test, so the
// checks cover the path's shape and not its exact value.
TEST(CacheFolders, WithoutHomeTheAccountsHomeFolder) {
    const std::filesystem::path folder = userCacheFolder(lookupIn({}));
    EXPECT_TRUE(folder.is_absolute()) << folder;
    EXPECT_EQ(folder.filename(), "hub");
    EXPECT_EQ(folder.parent_path().parent_path().filename(), ".cache");
}

TEST(CacheFolders, SystemWideFolderAndItsVariable) {
    EXPECT_EQ(systemCacheFolder(lookupIn({})), "/var/cache/vokt/hub");
    EXPECT_EQ(systemCacheFolder(lookupIn({{"VOKT_HUB_SYSTEM_CACHE", ""}})), "/var/cache/vokt/hub");
    EXPECT_EQ(systemCacheFolder(lookupIn({{"VOKT_HUB_SYSTEM_CACHE", "/srv/models"}})), "/srv/models");
}

TEST(CacheFolders, TheUsersCacheIsSearchedFirstAndEachFolderOnce) {
    const Environment both{{"HF_HUB_CACHE", "/u"}, {"VOKT_HUB_SYSTEM_CACHE", "/s"}};
    EXPECT_EQ(searchedCacheFolders(lookupIn(both)), (std::vector<std::filesystem::path>{"/u", "/s"}));
    // The two values differ by the trailing "/" alone, and must count as one folder.
    const Environment same{{"HF_HUB_CACHE", "/shared/hub/"}, {"VOKT_HUB_SYSTEM_CACHE", "/shared/hub"}};
    EXPECT_EQ(searchedCacheFolders(lookupIn(same)).size(), 1u);
}

}  // namespace
}  // namespace vokt::reference::hub
