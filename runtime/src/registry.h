// The class registry: UTF-8 text files of lines
//
//     ProgID {CLSID} path
//
// with the fields separated by runs of blanks or tabs. The path is the rest
// of the line, blanks included; a relative one is taken from the folder of
// the file that holds it. Blank lines and lines whose first non-blank
// character is '#' are skipped, and so is any line that does not have that
// form. ProgIDs compare ASCII case-insensitively, CLSIDs as GUIDs.
//
// The files are read in order and the first line that matches a lookup wins:
//
//   - only the one named by COMRT_REGISTRY, when that is set and not empty;
//   - else the first of ${XDG_CONFIG_HOME:-$HOME/.config}/comrt/registry and
//     /etc/comrt/registry that exists, then every *.registry file of the
//     drop-in folders ${XDG_CONFIG_HOME:-$HOME/.config}/comrt/registry.d,
//     /etc/comrt/registry.d and <the runtime's prefix>/etc/comrt/registry.d
//     (the administrators'), then /usr/lib/comrt/registry.d and <the
//     runtime's prefix>/lib/comrt/registry.d (the packages'), each folder in
//     byte order of the names.
//
// A package's drop-in goes in a vendor folder under lib, never in etc: dpkg
// keeps whatever a package put in /etc after a remove, so a registration
// there would outlive its engine. Reading the administrators' folders first
// lets them override any package.
//
// No file means no classes. The files are read afresh on every lookup, so an
// edit, a new drop-in or a removed one takes effect without a restart.
#ifndef COMRT_REGISTRY_H
#define COMRT_REGISTRY_H

#include <comrt/com.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace comrt::registry {

struct Entry {
    std::string progId;
    CLSID clsid;
    std::string path;
};

// One line of a registry file in folder, without its LF. Nothing for a
// blank, comment or malformed line.
std::optional<Entry> parseLine(std::string_view line, std::string_view folder);

// Where the registry files are looked for.
struct SearchRoots {
    std::optional<std::string> named;  // COMRT_REGISTRY: the only file read when set
    std::string user;                  // ${XDG_CONFIG_HOME:-$HOME/.config}/comrt; empty without either variable
    std::string system = "/etc/comrt";
    std::string own;                        // the runtime's own prefix's etc/comrt; empty when unknown
    std::string vendor = "/usr/lib/comrt";  // the packages' drop-ins
    std::string ownVendor;                  // the runtime's own prefix's lib/comrt; empty when unknown
};

// The roots that the environment and the runtime's own location give.
SearchRoots rootsFromEnvironment();

// The configuration folder of the prefix that a library installed in
// libraryFolder belongs to: libraryFolder/fromLibrary (a relative path such
// as "../etc/comrt"), lexically normalised. Empty when either is empty.
std::string ownConfigFolder(std::string_view libraryFolder, std::string_view fromLibrary);

// One place a lookup looks in, in the order they are looked in.
struct Source {
    enum class Kind { Named, File, Folder };
    Kind kind = Kind::File;
    std::string path;
    bool exists = false;             // a regular file (Named, File) or a folder that opens (Folder)
    bool hidden = false;             // File: not read, since an earlier single file exists
    std::vector<std::string> files;  // what is read from it, in order: the file itself, or a folder's drop-ins
};
std::vector<Source> sources(const SearchRoots& roots);

// The registry files in force, in the order they are read. A file named by
// COMRT_REGISTRY is listed even when it does not exist; any other only when
// it does.
std::vector<std::string> registryFiles(const SearchRoots& roots);

// For a lookup of progId that found nothing: the sources that were read, in
// order, one a line, with what each held, and a last line saying that none
// of them names progId. Lines end in LF but the last.
std::string describeMiss(std::string_view progId, const SearchRoots& roots);

// Lookups in the registry files that roots give; without roots, in those of
// rootsFromEnvironment().
std::optional<CLSID> findClsid(std::string_view progId, const SearchRoots& roots);
std::optional<CLSID> findClsid(std::string_view progId);
// The path of the server that implements clsid.
std::optional<std::string> findServer(REFCLSID clsid, const SearchRoots& roots);
std::optional<std::string> findServer(REFCLSID clsid);

}  // namespace comrt::registry

#endif
