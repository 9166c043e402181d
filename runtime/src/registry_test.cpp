/*
 * Tests the registry from a single line up to lookups across folders. The first table feeds
 * parseLine directly; the RegistryFile tests reach one scratch file through COMRT_REGISTRY and
 * rewrite it between lookups; the RegistryFolders tests pass SearchRoots explicitly and so do not
 * depend on the environment. Each lookup reads the files afresh, so a test changes or removes one
 * and simply asks again. Roots are pointed at scratch folders, cleared or outranked by a named
 * file, which keeps the machine's own registrations out of the results.
 */
#include "registry.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <comrt/test/support.h>

namespace {

using comrt::registry::parseLine;
using comrt::test::ScopedEnv;
using comrt::test::writeFile;
using vokt::test::ScratchFolder;

// These two differ only in the last byte, 0x10 against 0x11, so a comparison that stopped short of
// the end would confuse them.
constexpr GUID kClsid = {0x01234567, 0x89AB, 0xCDEF, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}};
constexpr GUID kOther = {0x01234567, 0x89AB, 0xCDEF, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x11}};
// kClsid with its hex digits in mixed case, so the tests that use it also check that either case
// parses. A macro, because it has to join the string literals around it.
#define CLSID_TEXT "{01234567-89ab-cdef-FEDC-BA9876543210}"
#define OTHER_TEXT "{01234567-89AB-CDEF-FEDC-BA9876543211}"

TEST(RegistryLine, Fields) {
    const struct {
        const char* what;
        // A std::string rather than a pointer, since one case holds a NUL in the middle that would
        // end a C string early.
        std::string line;
        const char* progId;  // null: the line is skipped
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
        // The folder given here is what turns lib/engine.so into /etc/comrt/lib/engine.so.
        // parseLine only joins text and opens nothing, so none of the paths has to exist.
        const auto entry = parseLine(c.line, "/etc/comrt");
        if (!c.progId) {
            EXPECT_FALSE(entry);
            continue;
        }
        // ASSERT rather than EXPECT: on failure it leaves the test before the lines below
        // dereference an empty optional.
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->progId, c.progId);
        EXPECT_EQ(entry->clsid, kClsid);
        EXPECT_EQ(entry->path, c.path);
    }
}

// A registry file of its own, found through COMRT_REGISTRY.
class RegistryFile : public ::testing::Test {
protected:
    // Replaces the whole content, so a second call in a test stands for an edit of the file.
    void use(std::string_view content) { writeFile(file_, content); }

    // The order of these members matters: file_ is built from dir_, and env_ publishes file_, so
    // each must be initialised before the next.
    ScratchFolder dir_;
    std::string file_ = dir_ / "registry";
    ScopedEnv env_{"COMRT_REGISTRY", file_};
};

TEST_F(RegistryFile, FirstMatchWinsAndProgIdsIgnoreAsciiCase) {
    // Two lines share a ProgID up to case, and two share kOther, so a lookup by name and one by
    // CLSID each have a first and a later candidate.
    use("# engines\n"
        "\n"
        "Vokt.Engine " CLSID_TEXT " first.so\n"
        "VOKT.ENGINE " OTHER_TEXT " second.so\n"
        "Other " OTHER_TEXT " other.so\n");
    EXPECT_EQ(comrt::registry::findClsid("Vokt.Engine"), kClsid);
    EXPECT_EQ(comrt::registry::findClsid("vOKT.eNGINE"), kClsid);
    // One letter short: a prefix of a ProgID is not a match.
    EXPECT_EQ(comrt::registry::findClsid("Vokt.Engin"), std::nullopt);
    // The lookup by CLSID goes by its own first match. The second line loses every search for its
    // ProgID, yet it is the first to carry kOther, so it supplies the path and other.so is not
    // reached.
    EXPECT_EQ(comrt::registry::findServer(kOther), dir_ / "second.so");
    EXPECT_EQ(comrt::registry::findServer(kClsid), dir_ / "first.so");
}

TEST_F(RegistryFile, NonAsciiBytesMatchOnlyExactly) {
    // C3 A9 and C3 89 are the small and capital e with acute in UTF-8. The letters "CAF" fold to
    // "caf", so the last byte alone, 89 against A9, decides the second lookup.
    use("Caf\xC3\xA9 " CLSID_TEXT " /e.so\n");
    EXPECT_EQ(comrt::registry::findClsid("Caf\xC3\xA9"), kClsid);
    EXPECT_EQ(comrt::registry::findClsid("CAF\xC3\x89"), std::nullopt);  // no Unicode case folding
}

TEST_F(RegistryFile, SurvivesJunkLongLinesAndAMissingFinalNewline) {
    // The byte order mark has to go before the ProgID is read, or the name would start with three
    // extra bytes and Vokt.Bom would not be found. The CR goes too, or it would end the path.
    std::string content = "\xEF\xBB\xBFVokt.Bom " OTHER_TEXT " /bom.so\r\n";
    // 1,048,576 characters without a blank: the line is read whole, then skipped for having no
    // separator after its first field.
    content += std::string(1 << 20, 'x') + "\n";
    // The length is passed because the text starts with a NUL, at which a constructor taking only
    // a pointer would stop.
    content += std::string("\x00\xFF\xFE junk \x01\x02\n", 13);
    content += "Malformed {not-a-clsid} /m.so\n";
    // The last line has no LF; std::getline still delivers it, so the entry counts.
    content += "Vokt.Engine " CLSID_TEXT " /last.so";
    use(content);
    EXPECT_EQ(comrt::registry::findClsid("Vokt.Bom"), kOther);
    EXPECT_EQ(comrt::registry::findClsid("Malformed"), std::nullopt);
    EXPECT_EQ(comrt::registry::findServer(kClsid), "/last.so");
}

TEST_F(RegistryFile, EveryLookupReadsTheFileAgain) {
    use("Vokt.Engine " CLSID_TEXT " /e.so\n");
    // Must hold for the rest to mean anything: a cached answer can only show up after a first
    // successful lookup.
    ASSERT_EQ(comrt::registry::findClsid("Vokt.Engine"), kClsid);
    use("Vokt.Engine " OTHER_TEXT " /e.so\n");
    EXPECT_EQ(comrt::registry::findClsid("Vokt.Engine"), kOther);
    std::filesystem::remove(file_);
    // A missing named file gives no match. The lookup does not go on to the user's or the
    // machine's registry, since COMRT_REGISTRY is still set.
    EXPECT_EQ(comrt::registry::findClsid("Vokt.Engine"), std::nullopt);
}

TEST_F(RegistryFile, RelativePathsStartFromTheRegistrysFolder) {
    const std::string nested = dir_ / "conf/reg";
    writeFile(nested, "Vokt.Engine " CLSID_TEXT " ../engines/e.so\n");
    // Takes the place of the fixture's own setting, so the lookup reads conf/reg and starts from
    // conf rather than from dir_.
    ScopedEnv env("COMRT_REGISTRY", nested);
    // The ".." stays in the result: folder and path are joined as text and not normalised.
    EXPECT_EQ(comrt::registry::findServer(kClsid), dir_ / "conf/../engines/e.so");
}

// COMRT_REGISTRY, else ${XDG_CONFIG_HOME:-$HOME/.config}/comrt/registry, else
// /etc/comrt/registry. The machine's folder is a scratch one here, so that
// whatever this machine has registered stays out of the test.
TEST(RegistryLocation, FollowsTheEnvironmentInOrder) {
    ScratchFolder dir;
    const std::string named = dir / "named";
    const std::string xdg = dir / "xdg";
    const std::string home = dir / "home";
    const std::string system = dir / "etc/comrt/registry";
    // Empty files are enough here, because registryFiles reports which files would be read and
    // does not look inside them. Those under xdg, home and system all exist, so the order of
    // preference, not mere absence, picks the winner.
    writeFile(xdg + "/comrt/registry", "");
    writeFile(home + "/.config/comrt/registry", "");
    writeFile(system, "");

    const struct {
        const char* what;
        // nullopt stands for an unset variable and "" for one set to nothing; rootsFromEnvironment
        // treats the two alike.
        std::optional<std::string> comrtRegistry, xdgConfigHome, homeDir;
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
        ScopedEnv a("COMRT_REGISTRY", c.comrtRegistry);
        ScopedEnv b("XDG_CONFIG_HOME", c.xdgConfigHome);
        ScopedEnv d("HOME", c.homeDir);
        // The environment supplies only the named file and the user's folder. The other roots are
        // replaced afterwards: system by the scratch copy, the rest by empty strings, which
        // sources() passes over.
        comrt::registry::SearchRoots roots = comrt::registry::rootsFromEnvironment();
        roots.system = dir / "etc/comrt";
        roots.own.clear();
        roots.vendor.clear();
        roots.ownVendor.clear();
        // Comparing the whole list, not just its first element, also shows that the single files
        // exclude each other. With the user's registry present, the machine's is left out, though
        // it exists.
        EXPECT_EQ(comrt::registry::registryFiles(roots), std::vector<std::string>{c.expected});
    }
}

// A user's, a machine's and a prefix's configuration folder, each with a
// single registry file and a drop-in folder.
class RegistryFolders : public ::testing::Test {
protected:
    RegistryFolders() {
        // Single files go into the user's and the machine's folders alone, the two roots under
        // which sources() looks for one.
        writeFile(user_ + "/registry", "");
        writeFile(system_ + "/registry", "");
        // Created out of order, with names that tell byte order from other orders: "10-z" comes
        // before "9-a" because '1' is less than '9', and "A" before "a" because capitals have the
        // lower codes.
        for (const char* name : {"b.registry", "a.registry", "10-z.registry", "9-a.registry", "A.registry"})
            writeFile(user_ + "/registry.d/" + name, "");
        // Not drop-ins: other suffixes, hidden and scratch files, a bare
        // suffix, a folder, a dangling link.
        for (const char* name : {"notes.txt", "a.registry~", "a.registry.dpkg-new", ".hidden.registry", ".registry",
                                 "registry", "registry.d"})
            writeFile(user_ + "/registry.d/" + name, "");
        // This name passes the test on the suffix, so only the check for a regular file keeps the
        // folder out.
        std::filesystem::create_directories(user_ + "/registry.d/folder.registry");
        // The suffix is right here too, but stat follows the link and fails, as its target is
        // never created.
        std::filesystem::create_symlink(dir_ / "nowhere", user_ + "/registry.d/dangling.registry");
        // A link to a file is one: a package may keep the file elsewhere.
        writeFile(dir_ / "share/engine.registry", "");
        writeFile(system_ + "/registry.d/vokt.registry", "");
        // The same stat accepts this one, since it reports on the target. The drop-in is listed
        // under the link's name, which sorts "linked" before "vokt".
        std::filesystem::create_symlink(dir_ / "share/engine.registry", system_ + "/registry.d/linked.registry");
        writeFile(own_ + "/registry.d/vokt.registry", "");
        writeFile(vendor_ + "/registry.d/vokt.registry", "");
        writeFile(ownVendor_ + "/registry.d/vokt.registry", "");
    }

    // Has to stay first: the paths below are built from it, and all of them must be ready when the
    // constructor's body writes the files.
    ScratchFolder dir_;
    const std::string user_ = dir_ / "home/.config/comrt";
    const std::string system_ = dir_ / "etc/comrt";
    const std::string own_ = dir_ / "opt/etc/comrt";
    const std::string vendor_ = dir_ / "usr/lib/comrt";
    const std::string ownVendor_ = dir_ / "opt/lib/comrt";
};

TEST_F(RegistryFolders, ReadsTheSingleFileThenEachDropInFolderInNameOrder) {
    // Byte order by first character: '1' is 31 in hex, '9' 39, 'A' 41, 'a' 61 and 'b' 62. The
    // scratch names, the folder and the dangling link that the constructor made are absent.
    const std::vector<std::string> userDropIns = {user_ + "/registry.d/10-z.registry",
                                                  user_ + "/registry.d/9-a.registry", user_ + "/registry.d/A.registry",
                                                  user_ + "/registry.d/a.registry", user_ + "/registry.d/b.registry"};
    const std::vector<std::string> systemDropIns = {system_ + "/registry.d/linked.registry",
                                                    system_ + "/registry.d/vokt.registry"};
    const std::string ownDropIn = own_ + "/registry.d/vokt.registry";
    const std::string vendorDropIn = vendor_ + "/registry.d/vokt.registry";
    const std::string ownVendorDropIn = ownVendor_ + "/registry.d/vokt.registry";
    // Joins the lists in the order given, so an expected value reads as the sequence of sources.
    const auto concat = [](std::initializer_list<std::vector<std::string>> parts) {
        std::vector<std::string> all;
        for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    };

    // Never created, so it stands for a configured root that is not there, as opposed to the empty
    // string, which is a root not known at all. Both must add no files.
    const std::string nowhere = dir_ / "nowhere";
    const struct {
        const char* what;
        std::optional<std::string> named;
        std::string user, system, own, vendor, ownVendor;
        // The machine's own registry file is expected only in cases where the user's is missing.
        // Its drop-ins are expected either way, because hiding applies to the single files and not
        // to the folders. Where own equals system, or ownVendor equals vendor, the folder must
        // appear once, not twice.
        std::vector<std::string> expected;
    } cases[] = {
        // Every administrator's folder comes before every package's.
        {"everything", std::nullopt, user_, system_, own_, vendor_, ownVendor_,
         concat({{user_ + "/registry"}, userDropIns, systemDropIns, {ownDropIn, vendorDropIn, ownVendorDropIn}})},
        {"a named file keeps out every other",
         dir_ / "named",
         user_,
         system_,
         own_,
         vendor_,
         ownVendor_,
         {dir_ / "named"}},
        {"no user folder", std::nullopt, "", system_, own_, vendor_, ownVendor_,
         concat({{system_ + "/registry"}, systemDropIns, {ownDropIn, vendorDropIn, ownVendorDropIn}})},
        {"user folder missing", std::nullopt, nowhere, system_, own_, vendor_, ownVendor_,
         concat({{system_ + "/registry"}, systemDropIns, {ownDropIn, vendorDropIn, ownVendorDropIn}})},
        {"no prefix of its own", std::nullopt, user_, system_, "", vendor_, "",
         concat({{user_ + "/registry"}, userDropIns, systemDropIns, {vendorDropIn}})},
        {"own prefix's folders are the machine's", std::nullopt, user_, system_, system_, vendor_, vendor_,
         concat({{user_ + "/registry"}, userDropIns, systemDropIns, {vendorDropIn}})},
        {"only the packages' folder", std::nullopt, "", nowhere, "", vendor_, "", {vendorDropIn}},
        {"only a prefix", std::nullopt, "", nowhere, own_, nowhere, ownVendor_, {ownDropIn, ownVendorDropIn}},
        {"nothing anywhere", std::nullopt, "", nowhere, "", nowhere, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Filled by position, so the arguments must follow the order of the fields in SearchRoots.
        // The roots are all strings, and a swap would still compile.
        const comrt::registry::SearchRoots roots{c.named, c.user, c.system, c.own, c.vendor, c.ownVendor};
        EXPECT_EQ(comrt::registry::registryFiles(roots), c.expected);
    }
}

// What a user who finds no engine is told: every source in the order read,
// whether it is there, and what it registers.
TEST_F(RegistryFolders, AMissSaysWhereItLookedAndWhatItFound) {
    // The misspelling is deliberate: the message has to show this name so that a user can compare
    // it with Vokt.Engine.
    writeFile(user_ + "/registry", "Vokt.Enigne " CLSID_TEXT " e.so\n");
    writeFile(user_ + "/registry.d/a.registry", "# nothing\nA.One " CLSID_TEXT " a.so\nA.Two " OTHER_TEXT " a.so\n");
    // Removed with its drop-in and made again empty, because a folder without *.registry files and
    // a missing folder get different messages. The root nowhere, passed as own below, covers the
    // missing one.
    std::filesystem::remove_all(vendor_ + "/registry.d");
    std::filesystem::create_directories(vendor_ + "/registry.d");
    const std::string nowhere = dir_ / "nowhere";
    const comrt::registry::SearchRoots roots{std::nullopt, user_, system_, nowhere, vendor_, ownVendor_};

    // describeMiss reports on the sources and does no lookup itself, so the test need not run
    // findClsid first.
    const std::string text = comrt::registry::describeMiss("Vokt.Engine", roots);
    const std::string expected =
        "The registry sources read, in this order:\n"
        "  " +
        user_ +
        "/registry: registers Vokt.Enigne\n"
        "  " +
        system_ +
        "/registry: not read, since the file above exists\n"
        "  " +
        user_ +
        "/registry.d/: 10-z.registry registers nothing; 9-a.registry registers nothing; "
        "A.registry registers nothing; a.registry registers A.One, A.Two; b.registry registers nothing\n"
        "  " +
        system_ +
        "/registry.d/: linked.registry registers nothing; vokt.registry registers nothing\n"
        "  " +
        nowhere +
        "/registry.d/: does not exist\n"
        "  " +
        vendor_ +
        "/registry.d/: no *.registry file\n"
        "  " +
        ownVendor_ +
        "/registry.d/: vokt.registry registers nothing\n"
        "None of them names \"Vokt.Engine\".";
    EXPECT_EQ(text, expected);
}

TEST(RegistryMiss, ANamedFileSaysWhetherItExistsAndThatNothingElseIsRead) {
    ScratchFolder dir;
    const std::string named = dir / "named.registry";
    // A lambda, so that the same roots are described twice, before and after the file is written.
    const auto describe = [&] {
        // The other roots are real paths, but a set name makes sources() return before it looks at
        // them, so the machine's state cannot change the text.
        return comrt::registry::describeMiss("Vokt.Engine",
                                             comrt::registry::SearchRoots{named, "/home", "/etc/comrt", "", "", ""});
    };
    EXPECT_EQ(describe(), "The registry sources read, in this order:\n  COMRT_REGISTRY=" + named +
                              ": does not exist; no other source is read while COMRT_REGISTRY is set\n"
                              "None of them names \"Vokt.Engine\".");
    std::string many;
    // Seven lines with six different ProgIDs, as A comes twice. The first four are shown, the
    // repeated A is not counted again, and E and F make the "2 more".
    for (const char* id : {"A", "B", "A", "C", "D", "E", "F"}) many += std::string(id) + " " CLSID_TEXT " x.so\n";
    writeFile(named, many);
    EXPECT_EQ(describe(), "The registry sources read, in this order:\n  COMRT_REGISTRY=" + named +
                              ": registers A, B, C, D and 2 more; no other source is read while COMRT_REGISTRY is "
                              "set\nNone of them names \"Vokt.Engine\".");
}

TEST_F(RegistryFolders, FirstMatchWinsAcrossFilesAndPathsStartFromEachFilesFolder) {
    // The single file is read first but holds only a comment, so the search must go on to the
    // drop-ins.
    writeFile(user_ + "/registry", "# nothing of the engine's here\n");
    writeFile(user_ + "/registry.d/9-a.registry", "Vokt.Engine " CLSID_TEXT " engines/user.so\n");
    // Reached through linked.registry in the machine's drop-in folder, which points at this file.
    writeFile(dir_ / "share/engine.registry", "VOKT.ENGINE " OTHER_TEXT " ../other.so\n");
    writeFile(own_ + "/registry.d/vokt.registry", "Own.Engine " CLSID_TEXT " ../../lib/own.so\n");
    const comrt::registry::SearchRoots roots{std::nullopt, user_, system_, own_, "", ""};

    // Both the user's and the linked drop-in name this engine; the user's folder is read first,
    // hence kClsid.
    EXPECT_EQ(comrt::registry::findClsid("vokt.engine", roots), kClsid);
    EXPECT_EQ(comrt::registry::findServer(kClsid, roots), user_ + "/registry.d/engines/user.so");
    // A relative path in a linked drop-in starts from the link's folder, where
    // the runtime found it, not from the target's.
    EXPECT_EQ(comrt::registry::findServer(kOther, roots), system_ + "/registry.d/../other.so");
    // Found by name in the prefix's folder, although the user's drop-in holds the same CLSID and
    // would win a search for it.
    EXPECT_EQ(comrt::registry::findClsid("Own.Engine", roots), kClsid);

    // Removing a drop-in unregisters what it held at once.
    std::filesystem::remove(user_ + "/registry.d/9-a.registry");
    // With the user's line gone, the next match for each lookup comes forward: the linked file for
    // the ProgID, and the prefix's file for kClsid.
    EXPECT_EQ(comrt::registry::findClsid("Vokt.Engine", roots), kOther);
    EXPECT_EQ(comrt::registry::findServer(kClsid, roots), own_ + "/registry.d/../../lib/own.so");
    // Deletes the link, not its target. The file under share still exists but is in no folder that
    // is searched, so the ProgID is gone.
    std::filesystem::remove(system_ + "/registry.d/linked.registry");
    EXPECT_EQ(comrt::registry::findClsid("Vokt.Engine", roots), std::nullopt);
}

// A package's drop-in sits in the packages' folder; a line of the
// administrator's for the same ProgID wins over it.
TEST_F(RegistryFolders, TheAdministratorsFoldersOverrideThePackages) {
    writeFile(vendor_ + "/registry.d/vokt.registry", "Vokt.Engine " OTHER_TEXT " /usr/lib/vokt/engine.so\n");
    // No user folder here, which leaves the machine's folder as the first one read.
    const comrt::registry::SearchRoots roots{std::nullopt, "", system_, own_, vendor_, ownVendor_};
    // The machine's and the prefix's files exist but are empty, so the package's line is the first
    // match. Its absolute path comes back unchanged.
    EXPECT_EQ(comrt::registry::findClsid("Vokt.Engine", roots), kOther);
    EXPECT_EQ(comrt::registry::findServer(kOther, roots), "/usr/lib/vokt/engine.so");

    // The same ProgID with another CLSID, so that the answer itself tells which file it came from.
    writeFile(system_ + "/registry.d/vokt.registry", "Vokt.Engine " CLSID_TEXT " /opt/mine.so\n");
    EXPECT_EQ(comrt::registry::findClsid("Vokt.Engine", roots), kClsid);
    EXPECT_EQ(comrt::registry::findServer(kClsid, roots), "/opt/mine.so");

    // Both go, so neither the override nor the package's registration may linger.
    std::filesystem::remove(system_ + "/registry.d/vokt.registry");
    std::filesystem::remove(vendor_ + "/registry.d/vokt.registry");
    EXPECT_EQ(comrt::registry::findClsid("Vokt.Engine", roots), std::nullopt);
}

TEST(RegistryLocation, OwnConfigurationFolderFromTheLibrarysFolder) {
    const struct {
        // The folder is passed in as text and resolved without touching the disk, so these
        // prefixes need not exist. For /usr/lib/x86_64-linux-gnu, two ".." steps remove the last
        // two parts and leave /usr/etc/comrt. A trailing slash on either argument leaves no trace
        // in the result, and an empty argument gives an empty folder, which a search then skips.
        const char* library;
        const char* relative;
        const char* expected;
    } cases[] = {
        {"/opt/vokt/lib", "../etc/comrt", "/opt/vokt/etc/comrt"},
        {"/usr/lib/x86_64-linux-gnu", "../../etc/comrt", "/usr/etc/comrt"},
        {"/home/u/.local/lib/", "../etc/comrt", "/home/u/.local/etc/comrt"},
        {"/lib", "../etc/comrt", "/etc/comrt"},
        {"/opt/a b/lib", "../etc/comrt/", "/opt/a b/etc/comrt"},
        {"", "../etc/comrt", ""},
        {"/opt/vokt/lib", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library);
        EXPECT_EQ(comrt::registry::ownConfigFolder(c.library, c.relative), c.expected);
    }
}

}  // namespace
