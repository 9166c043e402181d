// Where models are kept. The user's cache is the hub client's own, found the
// way its Python client finds it, so that the engine and Python tools share
// one copy of each file:
//
//   HF_HUB_CACHE, else HF_HOME/hub, else $XDG_CACHE_HOME/huggingface/hub,
//   else ~/.cache/huggingface/hub
//
// (HUGGINGFACE_HUB_CACHE, the older name of HF_HUB_CACHE, is taken after it.)
// Unset and empty variables alike mean "not given"; a leading "~" is the home
// folder. After the user's cache comes the system-wide one, where a model
// fetched once as root serves every account on the machine, including
// services that have no home folder: /var/cache/vokt/hub, since a model
// there is data that can be fetched again at any time (the FHS's very
// definition of /var/cache), written by vokt-model and not by the package
// manager. VOKT_HUB_SYSTEM_CACHE moves it.
#ifndef VOKT_REFERENCE_HUB_CACHE_FOLDERS_H
#define VOKT_REFERENCE_HUB_CACHE_FOLDERS_H

#include <filesystem>
#include <functional>
#include <vector>

namespace vokt::reference::hub {

// Answers a variable's value, or null when it is not set.
using Lookup = std::function<const char*(const char*)>;

// std::getenv.
const char* environmentVariable(const char* name);

inline constexpr char kSystemCacheVariable[] = "VOKT_HUB_SYSTEM_CACHE";
inline constexpr char kSystemCache[] = "/var/cache/vokt/hub";

// The user's cache; without HOME, the home folder of the account's password
// entry.
std::filesystem::path userCacheFolder(const Lookup& lookup = environmentVariable);
std::filesystem::path systemCacheFolder(const Lookup& lookup = environmentVariable);
// The user's cache, then the system-wide one (once, when they are the same).
std::vector<std::filesystem::path> searchedCacheFolders(const Lookup& lookup = environmentVariable);

}  // namespace vokt::reference::hub

#endif
