// The class registry: which CLSID a ProgID names and which in-process server
// implements a CLSID. It is a text file rather than a database so that test
// suites and install scripts can write one with echo.
#ifndef COMRT_REGISTRY_H
#define COMRT_REGISTRY_H

#include <comrt/com.h>

#include <string>
#include <string_view>
#include <vector>

namespace comrt {

struct ClassEntry {
    std::string progId;  // empty for a class registered by CLSID alone
    CLSID clsid;
    std::string serverPath;  // relative paths already resolved against the file's folder
};

class Registry {
public:
    // Reads the file that COMRT_REGISTRY, the XDG configuration folder or
    // /etc selects, in that order of preference.
    static Registry load();
    // Reads `text` as the contents of the file at `path`.
    static Registry parse(std::string_view text, std::string path);

    // Later lines win, so appending a line re-registers a class.
    const ClassEntry* find_prog_id(std::string_view progId) const;
    const ClassEntry* find_clsid(const CLSID& clsid) const;

    // Where the entries came from and, when something could not be read,
    // the first thing that went wrong; both for error descriptions.
    const std::string& path() const { return path_; }
    const std::string& problem() const { return problem_; }

private:
    std::string path_;
    std::string problem_;
    std::vector<ClassEntry> entries_;
};

// The file that Registry::load() reads.
std::string registry_path();

}  // namespace comrt

#endif
