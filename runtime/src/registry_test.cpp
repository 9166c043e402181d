// The registry is read through the functions that consult it, as the tester
// and the engines' install scripts will use it.
#include <comrt/com.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "com_ref.h"
#include "guid_text.h"
#include "testing/test_object.h"
#include "testing/test_support.h"

namespace {

using comrt_testing::Apartment;
using comrt_testing::EnvOverride;
using comrt_testing::ScratchDir;
using comrt_testing::take_error_description;
using testing::HasSubstr;

std::optional<std::string> lookup(const std::u16string& progId) {
    CLSID clsid{};
    if (CLSIDFromProgID(progId.c_str(), &clsid) != S_OK) return std::nullopt;
    return comrt::format_guid(clsid);
}

// Whatever the registry's error description says about a ProgID it lacks.
std::string why_not(const std::u16string& progId) {
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(progId.c_str(), &clsid), CO_E_CLASSSTRING);
    return take_error_description().value_or("<no error information>");
}

constexpr char kRegistry[] =
    "# classes on this machine\n"
    "\n"
    "   VOKT_COM.VOKT   {11111111-2222-3333-4444-555555555555}   /opt/vokt/libvokt.so   \r\n"
    "Mixed.Case {aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee} mixed.so\n"
    "Dup.Class {00000000-0000-0000-0000-000000000001} /first.so\n"
    "Dup.Class {00000000-0000-0000-0000-000000000002} /second.so\n"
    "{00000000-0000-0000-0000-0000000000FF} /clsid-only.so\n"
    "Broken.NoBraces 11111111-2222-3333-4444-555555555555 /x.so\n"
    "Broken.NoPath {11111111-2222-3333-4444-555555555556}\n"
    "Broken.BadHex {1111111G-2222-3333-4444-555555555555} /x.so\n"
    "Broken.Short {1111111-2222-3333-4444-555555555555} /x.so\n"
    "#Commented.Out {11111111-2222-3333-4444-555555555557} /x.so\n"
    "Tabbed.Class\t{22222222-2222-3333-4444-555555555555}\t/x.so";  // no final newline

struct LookupCase {
    const char* name;
    std::u16string progId;
    std::optional<std::string> clsid;
};

// Cases print as their names, which keeps test listings readable.
void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

class RegistryLookup : public testing::TestWithParam<LookupCase> {
protected:
    ScratchDir dir;
    EnvOverride registry{"COMRT_REGISTRY", dir.write("registry", kRegistry)};
};

TEST_P(RegistryLookup, FindsWhatTheFileSays) { EXPECT_EQ(lookup(GetParam().progId), GetParam().clsid); }

INSTANTIATE_TEST_SUITE_P(
    Lines, RegistryLookup,
    testing::Values(LookupCase{"padded_crlf_line", u"VOKT_COM.VOKT", "{11111111-2222-3333-4444-555555555555}"},
                    LookupCase{"case_is_ignored", u"vokt_com.VOKT", "{11111111-2222-3333-4444-555555555555}"},
                    LookupCase{"lower_case_hex", u"Mixed.Case", "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}"},
                    LookupCase{"last_line_wins", u"Dup.Class", "{00000000-0000-0000-0000-000000000002}"},
                    LookupCase{"tabs_and_no_final_newline", u"Tabbed.Class", "{22222222-2222-3333-4444-555555555555}"},
                    LookupCase{"prefix_is_not_a_match", u"VOKT_COM", std::nullopt},
                    LookupCase{"clsid_is_not_a_progid", u"{00000000-0000-0000-0000-0000000000FF}", std::nullopt},
                    LookupCase{"commented_out", u"#Commented.Out", std::nullopt},
                    LookupCase{"unbraced_clsid", u"Broken.NoBraces", std::nullopt},
                    LookupCase{"missing_path", u"Broken.NoPath", std::nullopt},
                    LookupCase{"bad_hex", u"Broken.BadHex", std::nullopt},
                    LookupCase{"short_clsid", u"Broken.Short", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Registry, AFailedLookupNamesTheFileAndItsFirstBadLine) {
    ScratchDir dir;
    const std::string path = dir.write("registry", kRegistry);
    EnvOverride registry("COMRT_REGISTRY", path);
    const std::string why = why_not(u"No.Such.Class");
    EXPECT_THAT(why, HasSubstr("\"No.Such.Class\""));
    EXPECT_THAT(why, HasSubstr("not registered in " + path));
    EXPECT_THAT(why, HasSubstr(path + ":8:"));
}

TEST(Registry, IsReadAfreshOnEveryLookup) {
    ScratchDir dir;
    EnvOverride registry("COMRT_REGISTRY", dir.path() + "/registry");
    EXPECT_EQ(lookup(u"Late.Class"), std::nullopt);
    dir.write("registry", "Late.Class {33333333-2222-3333-4444-555555555555} /x.so\n");
    EXPECT_EQ(lookup(u"Late.Class"), "{33333333-2222-3333-4444-555555555555}");
}

TEST(Registry, RefusesNullArguments) {
    CLSID clsid;
    EXPECT_EQ(CLSIDFromProgID(nullptr, &clsid), E_INVALIDARG);
    EXPECT_EQ(CLSIDFromProgID(u"X", nullptr), E_INVALIDARG);
}

// Where the registry is looked for: each case sets the environment, with
// registries that all know "Where.Am.I" under different CLSIDs.
class RegistryLocation : public testing::Test {
protected:
    std::string registry_in(const std::string& folder, const char* clsidTail) {
        return dir.write(folder + "/comrt/registry",
                         std::string("Where.Am.I {00000000-0000-0000-0000-") + clsidTail + "} /x.so\n");
    }
    static std::string clsid(const char* tail) { return std::string("{00000000-0000-0000-0000-") + tail + "}"; }

    ScratchDir dir;
    EnvOverride named{"COMRT_REGISTRY", std::nullopt};
    EnvOverride xdg{"XDG_CONFIG_HOME", std::nullopt};
    EnvOverride home{"HOME", std::nullopt};
};

TEST_F(RegistryLocation, TheNamedFileComesFirstAndIsNotFallenBackFrom) {
    const std::string namedFile = registry_in("named", "000000000001");
    registry_in("xdg", "000000000002");
    ::setenv("XDG_CONFIG_HOME", (dir.path() + "/xdg").c_str(), 1);
    ::setenv("COMRT_REGISTRY", namedFile.c_str(), 1);
    EXPECT_EQ(lookup(u"Where.Am.I"), clsid("000000000001"));

    const std::string missing = dir.path() + "/named/absent";
    ::setenv("COMRT_REGISTRY", missing.c_str(), 1);
    EXPECT_THAT(why_not(u"Where.Am.I"), HasSubstr("cannot read the class registry " + missing));
}

TEST_F(RegistryLocation, AnEmptyNameMeansNoName) {
    registry_in("xdg", "000000000002");
    ::setenv("COMRT_REGISTRY", "", 1);
    ::setenv("XDG_CONFIG_HOME", (dir.path() + "/xdg").c_str(), 1);
    EXPECT_EQ(lookup(u"Where.Am.I"), clsid("000000000002"));
}

TEST_F(RegistryLocation, HomeConfigServesWhenXdgIsUnsetOrRelative) {
    registry_in("home/.config", "000000000004");
    ::setenv("HOME", (dir.path() + "/home").c_str(), 1);
    EXPECT_EQ(lookup(u"Where.Am.I"), clsid("000000000004"));
    // Run from where the relative folder would resolve, had it counted.
    registry_in("relative", "000000000005");
    ::setenv("XDG_CONFIG_HOME", "relative", 1);
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    EXPECT_EQ(lookup(u"Where.Am.I"), clsid("000000000004"));
    std::filesystem::current_path(previous);
}

TEST_F(RegistryLocation, TheSystemFileServesWhenThereIsNoUserFile) {
    ::setenv("HOME", (dir.path() + "/nobody").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir.path() + "/nothing").c_str(), 1);
    EXPECT_THAT(why_not(u"Where.Am.I.Not"), HasSubstr("/etc/comrt/registry"));
}

// Server paths, seen through the loader's complaint about them or through a
// server that loads.
class RegistryServerPath : public testing::Test {
protected:
    HRESULT create_test_object(comrt::ComRef<IUnknown>& object) {
        return CoCreateInstance(comrt_testing::kTestObjectClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                object.put_void());
    }

    ScratchDir dir;
    std::string registryPath = dir.path() + "/etc/registry";
    EnvOverride registry{"COMRT_REGISTRY", registryPath};
    Apartment apartment;
};

TEST_F(RegistryServerPath, RelativePathsStartAtTheRegistrysFolder) {
    std::filesystem::create_directories(dir.path() + "/etc/servers");
    std::filesystem::create_symlink(COMRT_TEST_SERVER, dir.path() + "/etc/servers/test.so");
    dir.write("etc/registry", "Test.Object " + comrt::format_guid(comrt_testing::kTestObjectClsid) + " servers/test.so\n");
    comrt::ComRef<IUnknown> object;
    EXPECT_EQ(create_test_object(object), S_OK);
    EXPECT_TRUE(object);
}

TEST_F(RegistryServerPath, ABareFileNameIsNotSearchedForOnTheLibraryPath) {
    // libc.so.6 would be found on the library path; next to the registry it
    // does not exist.
    dir.write("etc/registry", comrt::format_guid(comrt_testing::kTestObjectClsid) + " libc.so.6\n");
    comrt::ComRef<IUnknown> object;
    EXPECT_EQ(create_test_object(object), CO_E_DLLNOTFOUND);
    EXPECT_THAT(take_error_description().value_or(""), HasSubstr(dir.path() + "/etc/libc.so.6"));
}

TEST_F(RegistryServerPath, ThePathIsTheRestOfTheLineSpacesIncluded) {
    dir.write("etc/registry", comrt::format_guid(comrt_testing::kTestObjectClsid) + "  /no such/dir/x.so \n");
    comrt::ComRef<IUnknown> object;
    EXPECT_EQ(create_test_object(object), CO_E_DLLNOTFOUND);
    EXPECT_THAT(take_error_description().value_or(""), HasSubstr("/no such/dir/x.so:"));
}

}  // namespace
