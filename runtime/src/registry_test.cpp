#include "registry.h"

#include <sys/stat.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support.h"

namespace {

using comrt::registry::parse_line;
using comrt::testing::ScopedEnv;
using comrt::testing::TempDir;
using comrt::testing::write_file;

constexpr GUID kClsid = {0x01234567, 0x89AB, 0xCDEF, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}};
constexpr GUID kOther = {0x01234567, 0x89AB, 0xCDEF, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x11}};
#define CLSID_TEXT "{01234567-89ab-cdef-FEDC-BA9876543210}"
#define OTHER_TEXT "{01234567-89AB-CDEF-FEDC-BA9876543211}"

TEST(RegistryLine, Fields) {
    const struct {
        const char* what;
        std::string line;
        const char* prog_id;  // null: the line is skipped
        const char* path;
    } cases[] = {
        {"absolute path", "Vokt.Engine " CLSID_TEXT " /opt/vokt/engine.so", "Vokt.Engine", "/opt/vokt/engine.so"},
        {"relative path", "Vokt.Engine " CLSID_TEXT " lib/engine.so", "Vokt.Engine", "/etc/comrt/lib/engine.so"},
        {"runs of blanks and tabs", " \t Vokt.Engine\t\t " CLSID_TEXT " \t/e.so", "Vokt.Engine", "/e.so"},
        {"blanks inside the path", "Vokt.Engine " CLSID_TEXT " /opt/My Engines/e 1.so", "Vokt.Engine",
         "/opt/My Engines/e 1.so"},
        {"CR before the LF", "Vokt.Engine " CLSID_TEXT " /e.so\r", "Vokt.Engine", "/e.so"},
        {"only the last CR goes", "Vokt.Engine " CLSID_TEXT " /e.so\r\r", "Vokt.Engine", "/e.so\r"},
        {"'#' past the start", "Vokt#1 " CLSID_TEXT " /e#.so", "Vokt#1", "/e#.so"},
        {"blank line", "", nullptr, nullptr},
        {"blanks only", " \t \r", nullptr, nullptr},
        {"comment", "# Vokt.Engine " CLSID_TEXT " /e.so", nullptr, nullptr},
        {"indented comment", "  \t# Vokt.Engine " CLSID_TEXT " /e.so", nullptr, nullptr},
        {"ProgID only", "Vokt.Engine", nullptr, nullptr},
        {"no path", "Vokt.Engine " CLSID_TEXT, nullptr, nullptr},
        {"blanks instead of a path", "Vokt.Engine " CLSID_TEXT "  \t", nullptr, nullptr},
        {"no blank before the path", "Vokt.Engine " CLSID_TEXT "/e.so", nullptr, nullptr},
        {"CLSID without braces", "Vokt.Engine 01234567-89AB-CDEF-FEDC-BA9876543210 /e.so", nullptr, nullptr},
        {"CLSID too short", "Vokt.Engine {01234567-89AB-CDEF-FEDC-BA987654321} /e.so", nullptr, nullptr},
        {"CLSID not hex", "Vokt.Engine {0123456Z-89AB-CDEF-FEDC-BA9876543210} /e.so", nullptr, nullptr},
        {"NUL in the line", std::string("Vokt.Engine " CLSID_TEXT " /e") + '\0' + ".so", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto entry = parse_line(c.line, "/etc/comrt");
        if (!c.prog_id) {
            EXPECT_FALSE(entry);
            continue;
        }
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->prog_id, c.prog_id);
        EXPECT_EQ(entry->clsid, kClsid);
        EXPECT_EQ(entry->path, c.path);
    }
}

// A registry file of its own, found through COMRT_REGISTRY.
class RegistryFile : public ::testing::Test {
protected:
    void use(std::string_view content) { write_file(file_, content); }

    TempDir dir_;
    std::string file_ = dir_ / "registry";
    ScopedEnv env_{"COMRT_REGISTRY", file_};
};

TEST_F(RegistryFile, FirstMatchWinsAndProgIdsIgnoreAsciiCase) {
    use("# engines\n"
        "\n"
        "Vokt.Engine " CLSID_TEXT " first.so\n"
        "VOKT.ENGINE " OTHER_TEXT " second.so\n"
        "Other " OTHER_TEXT " other.so\n");
    EXPECT_EQ(comrt::registry::find_clsid("Vokt.Engine"), kClsid);
    EXPECT_EQ(comrt::registry::find_clsid("vOKT.eNGINE"), kClsid);
    EXPECT_EQ(comrt::registry::find_clsid("Vokt.Engin"), std::nullopt);
    EXPECT_EQ(comrt::registry::find_server(kOther), dir_ / "second.so");
    EXPECT_EQ(comrt::registry::find_server(kClsid), dir_ / "first.so");
}

TEST_F(RegistryFile, NonAsciiBytesMatchOnlyExactly) {
    use("Caf\xC3\xA9 " CLSID_TEXT " /e.so\n");
    EXPECT_EQ(comrt::registry::find_clsid("Caf\xC3\xA9"), kClsid);
    EXPECT_EQ(comrt::registry::find_clsid("CAF\xC3\x89"), std::nullopt);  // no Unicode case folding
}

TEST_F(RegistryFile, SurvivesJunkLongLinesAndAMissingFinalNewline) {
    std::string content = "\xEF\xBB\xBFVokt.Bom " OTHER_TEXT " /bom.so\r\n";
    content += std::string(1 << 20, 'x') + "\n";
    content += std::string("\x00\xFF\xFE junk \x01\x02\n", 13);
    content += "Malformed {not-a-clsid} /m.so\n";
    content += "Vokt.Engine " CLSID_TEXT " /last.so";
    use(content);
    EXPECT_EQ(comrt::registry::find_clsid("Vokt.Bom"), kOther);
    EXPECT_EQ(comrt::registry::find_clsid("Malformed"), std::nullopt);
    EXPECT_EQ(comrt::registry::find_server(kClsid), "/last.so");
}

TEST_F(RegistryFile, EveryLookupReadsTheFileAgain) {
    use("Vokt.Engine " CLSID_TEXT " /e.so\n");
    ASSERT_EQ(comrt::registry::find_clsid("Vokt.Engine"), kClsid);
    use("Vokt.Engine " OTHER_TEXT " /e.so\n");
    EXPECT_EQ(comrt::registry::find_clsid("Vokt.Engine"), kOther);
    std::filesystem::remove(file_);
    EXPECT_EQ(comrt::registry::find_clsid("Vokt.Engine"), std::nullopt);
}

TEST_F(RegistryFile, RelativePathsStartFromTheRegistrysFolder) {
    const std::string nested = dir_ / "conf/reg";
    write_file(nested, "Vokt.Engine " CLSID_TEXT " ../engines/e.so\n");
    ScopedEnv env("COMRT_REGISTRY", nested);
    EXPECT_EQ(comrt::registry::find_server(kClsid), dir_ / "conf/../engines/e.so");
}

bool system_registry_exists() {
    struct stat info;
    return stat("/etc/comrt/registry", &info) == 0;
}

// COMRT_REGISTRY, else ${XDG_CONFIG_HOME:-$HOME/.config}/comrt/registry, else
// /etc/comrt/registry.
TEST(RegistryLocation, FollowsTheEnvironmentInOrder) {
    TempDir dir;
    const std::string named = dir / "named";
    const std::string xdg = dir / "xdg";
    const std::string home = dir / "home";
    const std::string system = system_registry_exists() ? "/etc/comrt/registry" : "";
    write_file(xdg + "/comrt/registry", "");
    write_file(home + "/.config/comrt/registry", "");

    const struct {
        const char* what;
        std::optional<std::string> comrt_registry, xdg_config_home, home_dir;
        std::string expected;
    } cases[] = {
        {"named file wins", named, xdg, home, named},
        {"named file wins even when missing", named + ".missing", xdg, home, named + ".missing"},
        {"empty name falls through", "", xdg, home, xdg + "/comrt/registry"},
        {"XDG_CONFIG_HOME before HOME", std::nullopt, xdg, home, xdg + "/comrt/registry"},
        {"HOME when XDG_CONFIG_HOME is unset", std::nullopt, std::nullopt, home, home + "/.config/comrt/registry"},
        {"HOME when XDG_CONFIG_HOME is empty", std::nullopt, "", home, home + "/.config/comrt/registry"},
        // XDG_CONFIG_HOME replaces $HOME/.config rather than adding to it.
        {"XDG_CONFIG_HOME without a registry", std::nullopt, dir / "nowhere", home, system},
        {"no user registry", std::nullopt, std::nullopt, dir / "nowhere", system},
        {"nothing set", std::nullopt, std::nullopt, std::nullopt, system},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv a("COMRT_REGISTRY", c.comrt_registry);
        ScopedEnv b("XDG_CONFIG_HOME", c.xdg_config_home);
        ScopedEnv d("HOME", c.home_dir);
        EXPECT_EQ(comrt::registry::locate(), c.expected);
    }
}

}  // namespace
