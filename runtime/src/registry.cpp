#include "registry.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "guid_text.h"

namespace comrt {
namespace {

constexpr std::string_view kWhitespace = " \t\r";

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(kWhitespace);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(kWhitespace);
    return text.substr(first, last - first + 1);
}

// Splits off the first whitespace-delimited word.
std::string_view take_word(std::string_view& text) {
    const auto end = text.find_first_of(kWhitespace);
    const std::string_view word = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : trim(text.substr(end));
    return word;
}

bool same_ascii_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool file_exists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

std::string registry_path() {
    if (const char* named = std::getenv("COMRT_REGISTRY"); named && *named) return named;
    // The XDG rule: a relative XDG_CONFIG_HOME is to be ignored.
    std::string user;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
        user = std::string(config) + "/comrt/registry";
    else if (const char* home = std::getenv("HOME"); home && *home)
        user = std::string(home) + "/.config/comrt/registry";
    if (!user.empty() && file_exists(user)) return user;
    return "/etc/comrt/registry";
}

Registry Registry::load() {
    std::string path = registry_path();
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        Registry empty;
        empty.problem_ = "cannot read the class registry " + path + ": " + std::strerror(errno);
        empty.path_ = std::move(path);
        return empty;
    }
    std::ostringstream text;
    text << file.rdbuf();
    return parse(text.str(), std::move(path));
}

Registry Registry::parse(std::string_view text, std::string path) {
    Registry registry;
    // Servers are named relative to the registry so that a build tree or a
    // test's scratch folder can carry its own registry. The "./" keeps a bare
    // file name from being looked up on the library search path.
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    int lineNumber = 0;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        ++lineNumber;
        if (line.empty() || line.front() == '#') continue;

        ClassEntry entry;
        std::string_view word = take_word(line);
        if (word.front() != '{') {
            entry.progId = std::string(word);
            word = take_word(line);
        }
        const auto clsid = parse_guid(word);
        if (!clsid || line.empty()) {
            // A bad line cannot be allowed to hide the rest of the file, but
            // the first one is kept to explain a lookup that then fails.
            if (registry.problem_.empty())
                registry.problem_ = path + ":" + std::to_string(lineNumber) +
                                    ": expected \"[ProgID] {CLSID} server-path\"";
            continue;
        }
        entry.clsid = *clsid;
        entry.serverPath = line.front() == '/' ? std::string(line) : folder + "/" + std::string(line);
        registry.entries_.push_back(std::move(entry));
    }
    registry.path_ = std::move(path);
    return registry;
}

const ClassEntry* Registry::find_prog_id(std::string_view progId) const {
    // ProgIDs are compared as registry keys are: without regard to case.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
        if (!it->progId.empty() && same_ascii_ignoring_case(it->progId, progId)) return &*it;
    return nullptr;
}

const ClassEntry* Registry::find_clsid(const CLSID& clsid) const {
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
        if (it->clsid == clsid) return &*it;
    return nullptr;
}

}  // namespace comrt
