// The suite's own settings for Wine, given to every program it starts, unless
// the caller's environment already sets them: the prefix that prefix.sh made,
// no debug output, no Mono or Gecko installers.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    setenv("WINEPREFIX", VOKT_WINE_DEFAULT_PREFIX, 0);
    setenv("WINEDEBUG", "-all", 0);
    setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 0);
    setenv("VOKT_WINE_LOCALES", VOKT_WINE_DEFAULT_LOCALES, 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
