// The permissions of what a fetch creates. In the user's cache, the umask's
// (as the Python client leaves them); in the system-wide cache, readable by
// every account whatever root's umask, since every user's engine reads it.
#ifndef VOKT_MODEL_FILE_MODES_H
#define VOKT_MODEL_FILE_MODES_H

#include <filesystem>

namespace vokt::reference::hub {

struct FileModes {
    bool shared = false;  // 0755 folders, 0644 files

    // Makes `folder` and its parents; throws FetchError (LocalFiles).
    void makeFolders(const std::filesystem::path& folder) const;
    // Gives a file or folder made here its mode; throws FetchError (LocalFiles).
    void settle(const std::filesystem::path& path, bool folder) const;
};

}  // namespace vokt::reference::hub

#endif
