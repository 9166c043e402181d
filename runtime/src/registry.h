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
//     /etc/comrt/registry.d and <the runtime's prefix>/etc/comrt/registry.d,
//     each folder in byte order of the names.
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
    std::optional<std::string> named;   // COMRT_REGISTRY: the only file read when set
    std::string user;                   // ${XDG_CONFIG_HOME:-$HOME/.config}/comrt; empty without either variable
    std::string system = "/etc/comrt";
    std::string own;                    // the runtime's own prefix's etc/comrt; empty when unknown
};

// The roots that the environment and the runtime's own location give.
SearchRoots rootsFromEnvironment();

// The configuration folder of the prefix that a library installed in
// libraryFolder belongs to: libraryFolder/fromLibrary (a relative path such
// as "../etc/comrt"), lexically normalised. Empty when either is empty.
std::string ownConfigFolder(std::string_view libraryFolder, std::string_view fromLibrary);

// The registry files in force, in the order they are read. A file named by
// COMRT_REGISTRY is listed even when it does not exist; any other only when
// it does.
std::vector<std::string> registryFiles(const SearchRoots& roots);

// Lookups in the registry files that roots give; without roots, in those of
// rootsFromEnvironment().
std::optional<CLSID> findClsid(std::string_view progId, const SearchRoots& roots);
std::optional<CLSID> findClsid(std::string_view progId);
// The path of the server that implements clsid.
std::optional<std::string> findServer(REFCLSID clsid, const SearchRoots& roots);
std::optional<std::string> findServer(REFCLSID clsid);

}  // namespace comrt::registry

#endif
