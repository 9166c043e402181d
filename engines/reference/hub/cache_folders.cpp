/*
 * Works out which cache folders to look in, taking each setting through the caller's `Lookup` so
 * that tests can replace the process environment. The user's folder comes from the first variable
 * that is set and not empty, with the home folder as the last resort. The system-wide folder has
 * its own variable and a fixed default, and the search list puts the user's folder before it.
 */
#include <vokt/reference/hub/cache_folders.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace vokt::reference::hub {
namespace {

// Turns a null from the lookup into "", so that the callers treat unset and empty alike.
std::string given(const Lookup& lookup, const char* name) {
    const char* value = lookup(name);
    return value ? value : "";
}

std::string homeFolder(const Lookup& lookup) {
    std::string home = given(lookup, "HOME");
    if (!home.empty()) return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    // A return of 0 with `found` still null means that the account has no entry. `pw_dir` points
    // into `buffer`, and the returned string copies it before the buffer goes.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    // No home at all: the cache is relative to the working folder, as the
    // Python client's would be.
    return ".";
}

// "~" and "~/..." as the home folder; "~user" is left alone.
std::filesystem::path expanded(const std::string& path, const Lookup& lookup) {
    if (path == "~") return homeFolder(lookup);
    // The "/" is dropped along with the "~", since joining an absolute path would replace the home
    // folder: "~/hf" gives "/home/u" / "hf".
    if (path.compare(0, 2, "~/") == 0) return std::filesystem::path(homeFolder(lookup)) / path.substr(2);
    return path;
}

}  // namespace

const char* environmentVariable(const char* name) { return std::getenv(name); }

std::filesystem::path userCacheFolder(const Lookup& lookup) {
    for (const char* name : {"HF_HUB_CACHE", "HUGGINGFACE_HUB_CACHE"}) {
        const std::string value = given(lookup, name);
        if (!value.empty()) return expanded(value, lookup);
    }
    const std::string hfHome = given(lookup, "HF_HOME");
    if (!hfHome.empty()) return expanded(hfHome, lookup) / "hub";
    const std::string xdg = given(lookup, "XDG_CACHE_HOME");
    if (!xdg.empty()) return expanded(xdg, lookup) / "huggingface" / "hub";
    return std::filesystem::path(homeFolder(lookup)) / ".cache" / "huggingface" / "hub";
}

std::filesystem::path systemCacheFolder(const Lookup& lookup) {
    const std::string value = given(lookup, kSystemCacheVariable);
    return value.empty() ? std::filesystem::path(kSystemCache) : expanded(value, lookup);
}

std::vector<std::filesystem::path> searchedCacheFolders(const Lookup& lookup) {
    std::vector<std::filesystem::path> folders{userCacheFolder(lookup)};
    // The comparison below is textual, so two paths that meet through a symbolic link both stay in
    // the list.
    const std::filesystem::path system = systemCacheFolder(lookup);
    // With a trailing "/" each, so that "/a/" and "/a" are the same folder.
    if ((system / "").lexically_normal() != (folders.front() / "").lexically_normal()) folders.push_back(system);
    return folders;
}

}  // namespace vokt::reference::hub
