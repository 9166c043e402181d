#include "registry.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <utility>

#include "guid.h"

namespace comrt::registry {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view skip_blanks(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && is_blank(s[i])) ++i;
    return s.substr(i);
}

// The leading run of non-blanks of s; s is left just past it.
std::string_view take_field(std::string_view* s) {
    size_t i = 0;
    while (i < s->size() && !is_blank((*s)[i])) ++i;
    std::string_view field = s->substr(0, i);
    s->remove_prefix(i);
    return field;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The platform's registry ignores the case of key names; ProgIDs are ASCII,
// so only ASCII letters fold and any other byte must match exactly.
bool same_prog_id(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

std::string folder_of(const std::string& file) {
    const size_t slash = file.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return file.substr(0, slash);
}

bool exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

const char* non_empty_env(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// The first entry of the registry in force that satisfies matches.
template <class Matches>
std::optional<Entry> find_first(Matches matches) {
    const std::string file = locate();
    if (file.empty()) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    const std::string folder = folder_of(file);

    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        std::string_view text = line;
        // An editor's byte order mark is not part of the first ProgID.
        if (first && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
        first = false;
        if (auto entry = parse_line(text, folder); entry && matches(*entry)) return entry;
    }
    return std::nullopt;
}

}  // namespace

std::optional<Entry> parse_line(std::string_view line, std::string_view folder) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Nothing in a line can carry a NUL to a path or a ProgID; such a line is
    // junk, not a truncated entry.
    if (line.find('\0') != std::string_view::npos) return std::nullopt;

    std::string_view rest = skip_blanks(line);
    if (rest.empty() || rest.front() == '#') return std::nullopt;

    const std::string_view prog_id = take_field(&rest);
    const std::string_view after_prog_id = skip_blanks(rest);
    if (after_prog_id.size() == rest.size()) return std::nullopt;  // no separator
    rest = after_prog_id;
    const std::optional<GUID> clsid = parse_guid(take_field(&rest));
    if (!clsid) return std::nullopt;
    const std::string_view path = skip_blanks(rest);
    if (path.size() == rest.size() || path.empty()) return std::nullopt;

    Entry entry{std::string(prog_id), *clsid, {}};
    if (path.front() == '/') {
        entry.path = path;
    } else {
        entry.path = folder;
        if (entry.path.empty() || entry.path.back() != '/') entry.path += '/';
        entry.path += path;
    }
    return entry;
}

std::string locate() {
    if (const char* named = non_empty_env("COMRT_REGISTRY")) return named;

    std::string user;
    if (const char* config = non_empty_env("XDG_CONFIG_HOME"))
        user = std::string(config) + "/comrt/registry";
    else if (const char* home = non_empty_env("HOME"))
        user = std::string(home) + "/.config/comrt/registry";
    if (!user.empty() && exists(user)) return user;

    const std::string system = "/etc/comrt/registry";
    if (exists(system)) return system;
    return {};
}

std::optional<CLSID> find_clsid(std::string_view prog_id) {
    auto entry = find_first([&](const Entry& e) { return same_prog_id(e.prog_id, prog_id); });
    if (!entry) return std::nullopt;
    return entry->clsid;
}

std::optional<std::string> find_server(REFCLSID clsid) {
    auto entry = find_first([&](const Entry& e) { return e.clsid == clsid; });
    if (!entry) return std::nullopt;
    return std::move(entry->path);
}

}  // namespace comrt::registry
