/*
 * Makes the missing folders of a path and, for a shared cache, sets modes with chmod, which the
 * umask does not affect.
 */
#include "file_modes.h"

#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "fetch_error.h"

namespace vokt::reference::hub {

void FileModes::makeFolders(const std::filesystem::path& folder) const {
    std::vector<std::filesystem::path> made;
    // Climbs to the nearest folder that exists. With only /a there, /a/b/c collects /a/b/c and
    // then /a/b; they are made in reverse, parents first.
    for (std::filesystem::path at = folder; !at.empty() && !std::filesystem::exists(at); at = at.parent_path()) {
        made.push_back(at);
        if (at == at.parent_path()) break;
    }
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
        // EEXIST is no failure: another process may have made the folder since the check.
        if (mkdir(it->c_str(), 0777) != 0 && errno != EEXIST)
            throw FetchError(Failure::LocalFiles,
                             "cannot make the folder " + it->string() + ": " + systemErrorText(errno));
        settle(*it, true);
    }
    // Catches a plain file of that name, which the climb takes for existing.
    if (!std::filesystem::is_directory(folder))
        throw FetchError(Failure::LocalFiles, folder.string() + " is there but is not a folder");
}

void FileModes::settle(const std::filesystem::path& path, bool folder) const {
    if (!shared) return;
    if (chmod(path.c_str(), folder ? 0755 : 0644) != 0)
        throw FetchError(Failure::LocalFiles,
                         "cannot make " + path.string() + " readable by every user: " + systemErrorText(errno));
}

}  // namespace vokt::reference::hub
