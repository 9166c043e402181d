#include "registry.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <utility>

#include "guid.h"

namespace comrt::registry {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view skipBlanks(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && isBlank(s[i])) ++i;
    return s.substr(i);
}

// The leading run of non-blanks of s; s is left just past it.
std::string_view takeField(std::string_view* s) {
    size_t i = 0;
    while (i < s->size() && !isBlank((*s)[i])) ++i;
    std::string_view field = s->substr(0, i);
    s->remove_prefix(i);
    return field;
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The platform's registry ignores the case of key names; ProgIDs are ASCII,
// so only ASCII letters fold and any other byte must match exactly.
bool sameProgId(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

std::string folderOf(const std::string& file) {
    const size_t slash = file.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return file.substr(0, slash);
}

bool isRegularFile(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The *.registry files of a drop-in folder, in byte order of their names.
// Hidden names (an editor's or a package manager's scratch files) and
// anything that is not a regular file, or a link to one, are left out.
// False when there is no such folder.
bool listDropIns(const std::string& folder, std::vector<std::string>* files) {
    if (folder.empty()) return false;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
    if (!dir) return false;
    static constexpr std::string_view kSuffix = ".registry";
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name.empty() || name.front() == '.' || name.size() <= kSuffix.size()) continue;
        if (name.substr(name.size() - kSuffix.size()) != kSuffix) continue;
        names.emplace_back(name);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::string path = folder + "/" + name;
        if (isRegularFile(path)) files->push_back(std::move(path));
    }
    return true;
}

// The folder of the library or program that holds this code, with links
// resolved; empty when the loader cannot say.
std::string ownFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ownFolder), &info) == 0 || !info.dli_fname || !*info.dli_fname) return {};
    char* resolved = realpath(info.dli_fname, nullptr);
    if (!resolved) return {};
    const std::string file = resolved;
    std::free(resolved);
    return folderOf(file);
}

const char* nonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// The first entry of one registry file that satisfies matches.
template <class Matches>
std::optional<Entry> findInFile(const std::string& file, Matches& matches) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    const std::string folder = folderOf(file);

    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        std::string_view text = line;
        // An editor's byte order mark is not part of the first ProgID.
        if (first && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
        first = false;
        if (auto entry = parseLine(text, folder); entry && matches(*entry)) return entry;
    }
    return std::nullopt;
}

// "registers A, B" for the ProgIDs of a registry file, the first few of
// them: enough to show a misspelt name beside the one asked for.
std::string whatFileRegisters(const std::string& file) {
    static constexpr size_t kShown = 4;
    std::vector<std::string> progIds;
    size_t more = 0;
    auto collect = [&](const Entry& entry) {
        if (std::find(progIds.begin(), progIds.end(), entry.progId) != progIds.end()) return false;
        if (progIds.size() < kShown)
            progIds.push_back(entry.progId);
        else
            ++more;
        return false;
    };
    findInFile(file, collect);
    if (progIds.empty()) return "registers nothing";
    std::string text = "registers";
    for (size_t i = 0; i < progIds.size(); ++i) text += (i == 0 ? " " : ", ") + progIds[i];
    if (more > 0) text += " and " + std::to_string(more) + " more";
    return text;
}

Source sourceAt(Source::Kind kind, std::string path) {
    Source source;
    source.kind = kind;
    source.path = std::move(path);
    return source;
}

std::string nameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The first entry of the registry files in force that satisfies matches.
template <class Matches>
std::optional<Entry> findFirst(const SearchRoots& roots, Matches matches) {
    for (const std::string& file : registryFiles(roots))
        if (auto entry = findInFile(file, matches)) return entry;
    return std::nullopt;
}

}  // namespace

std::optional<Entry> parseLine(std::string_view line, std::string_view folder) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Nothing in a line can carry a NUL to a path or a ProgID; such a line is
    // junk, not a truncated entry.
    if (line.find('\0') != std::string_view::npos) return std::nullopt;

    std::string_view rest = skipBlanks(line);
    if (rest.empty() || rest.front() == '#') return std::nullopt;

    const std::string_view progId = takeField(&rest);
    const std::string_view afterProgId = skipBlanks(rest);
    if (afterProgId.size() == rest.size()) return std::nullopt;  // no separator
    rest = afterProgId;
    const std::optional<GUID> clsid = parseGuid(takeField(&rest));
    if (!clsid) return std::nullopt;
    const std::string_view path = skipBlanks(rest);
    if (path.size() == rest.size() || path.empty()) return std::nullopt;

    Entry entry{std::string(progId), *clsid, {}};
    if (path.front() == '/') {
        entry.path = path;
    } else {
        entry.path = folder;
        if (entry.path.empty() || entry.path.back() != '/') entry.path += '/';
        entry.path += path;
    }
    return entry;
}

SearchRoots rootsFromEnvironment() {
    SearchRoots roots;
    if (const char* named = nonEmptyEnv("COMRT_REGISTRY")) roots.named = named;
    if (const char* config = nonEmptyEnv("XDG_CONFIG_HOME"))
        roots.user = std::string(config) + "/comrt";
    else if (const char* home = nonEmptyEnv("HOME"))
        roots.user = std::string(home) + "/.config/comrt";
    const std::string library = ownFolder();
    roots.own = ownConfigFolder(library, COMRT_OWN_CONFIG_FROM_LIBRARY);
    roots.ownVendor = ownConfigFolder(library, COMRT_OWN_VENDOR_FROM_LIBRARY);
    return roots;
}

std::string ownConfigFolder(std::string_view libraryFolder, std::string_view fromLibrary) {
    if (libraryFolder.empty() || fromLibrary.empty()) return {};
    std::string folder = (std::filesystem::path(libraryFolder) / fromLibrary).lexically_normal().string();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

std::vector<Source> sources(const SearchRoots& roots) {
    if (roots.named) {
        Source named = sourceAt(Source::Kind::Named, *roots.named);
        named.exists = isRegularFile(*roots.named);
        // Listed even when missing: the lookup then fails to open it, and
        // says so, rather than quietly reading the machine's registrations.
        named.files.push_back(*roots.named);
        return {named};
    }

    std::vector<Source> found;
    // One single file, the user's or else the machine's, as always; the
    // drop-in folders come after it.
    bool haveFile = false;
    for (const std::string& root : {roots.user, roots.system}) {
        if (root.empty()) continue;
        Source file = sourceAt(Source::Kind::File, root + "/registry");
        file.exists = isRegularFile(file.path);
        file.hidden = haveFile;
        if (file.exists && !haveFile) {
            file.files.push_back(file.path);
            haveFile = true;
        }
        found.push_back(std::move(file));
    }
    auto folder = [&](const std::string& root) {
        if (root.empty()) return;
        Source dropIns = sourceAt(Source::Kind::Folder, root + "/registry.d");
        dropIns.exists = listDropIns(dropIns.path, &dropIns.files);
        found.push_back(std::move(dropIns));
    };
    // The administrators' folders, then the packages'. A runtime installed
    // with the prefix / has the machine's folder as its own, and one
    // installed with /usr has the packages' folder as its own: each is read
    // once.
    folder(roots.user);
    folder(roots.system);
    if (roots.own != roots.system) folder(roots.own);
    folder(roots.vendor);
    if (roots.ownVendor != roots.vendor) folder(roots.ownVendor);
    return found;
}

std::vector<std::string> registryFiles(const SearchRoots& roots) {
    std::vector<std::string> files;
    for (const Source& source : sources(roots)) files.insert(files.end(), source.files.begin(), source.files.end());
    return files;
}

std::string describeMiss(std::string_view progId, const SearchRoots& roots) {
    std::string text = "The registry sources read, in this order:";
    for (const Source& source : sources(roots)) {
        text += "\n  ";
        switch (source.kind) {
            case Source::Kind::Named:
                text += "COMRT_REGISTRY=" + source.path + ": ";
                text += source.exists ? whatFileRegisters(source.path) : "does not exist";
                text += "; no other source is read while COMRT_REGISTRY is set";
                break;
            case Source::Kind::File:
                text += source.path + ": ";
                if (source.hidden)
                    text += "not read, since the file above exists";
                else
                    text += source.exists ? whatFileRegisters(source.path) : "does not exist";
                break;
            case Source::Kind::Folder:
                text += source.path + "/: ";
                if (!source.exists) {
                    text += "does not exist";
                } else if (source.files.empty()) {
                    text += "no *.registry file";
                } else {
                    for (size_t i = 0; i < source.files.size(); ++i)
                        text +=
                            (i == 0 ? "" : "; ") + nameOf(source.files[i]) + " " + whatFileRegisters(source.files[i]);
                }
                break;
        }
    }
    text += "\nNone of them names \"" + std::string(progId) + "\".";
    return text;
}

std::optional<CLSID> findClsid(std::string_view progId, const SearchRoots& roots) {
    auto entry = findFirst(roots, [&](const Entry& e) { return sameProgId(e.progId, progId); });
    if (!entry) return std::nullopt;
    return entry->clsid;
}

std::optional<CLSID> findClsid(std::string_view progId) { return findClsid(progId, rootsFromEnvironment()); }

std::optional<std::string> findServer(REFCLSID clsid, const SearchRoots& roots) {
    auto entry = findFirst(roots, [&](const Entry& e) { return e.clsid == clsid; });
    if (!entry) return std::nullopt;
    return std::move(entry->path);
}

std::optional<std::string> findServer(REFCLSID clsid) { return findServer(clsid, rootsFromEnvironment()); }

}  // namespace comrt::registry
