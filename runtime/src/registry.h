// The class registry: a UTF-8 text file of lines
//
//     ProgID {CLSID} path
//
// with the fields separated by runs of blanks or tabs. The path is the rest
// of the line, blanks included; a relative one is taken from the folder of
// the registry file. Blank lines and lines whose first non-blank character
// is '#' are skipped, and so is any line that does not have that form. The
// first line that matches a lookup wins. ProgIDs compare ASCII
// case-insensitively, CLSIDs as GUIDs.
//
// The file is the one named by COMRT_REGISTRY; when that is unset or empty,
// the first of ${XDG_CONFIG_HOME:-$HOME/.config}/comrt/registry and
// /etc/comrt/registry that exists. No file means no classes. The file is read
// afresh on every lookup, so an edit takes effect without a restart.
#ifndef COMRT_REGISTRY_H
#define COMRT_REGISTRY_H

#include <comrt/com.h>

#include <optional>
#include <string>
#include <string_view>

namespace comrt::registry {

struct Entry {
    std::string prog_id;
    CLSID clsid;
    std::string path;
};

// One line of a registry file in folder, without its LF. Nothing for a
// blank, comment or malformed line.
std::optional<Entry> parse_line(std::string_view line, std::string_view folder);

// The registry file in force, or an empty string when there is none.
std::string locate();

std::optional<CLSID> find_clsid(std::string_view prog_id);
// The path of the server that implements clsid.
std::optional<std::string> find_server(REFCLSID clsid);

}  // namespace comrt::registry

#endif
