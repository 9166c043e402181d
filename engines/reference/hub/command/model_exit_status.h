// vokt-model's exit statuses, one for each kind of failure, so that a script
// can tell "fetch it" from "retry later" from "something is wrong here".
#ifndef VOKT_MODEL_EXIT_STATUS_H
#define VOKT_MODEL_EXIT_STATUS_H

namespace vokt::reference::hub {

inline constexpr int kExitOk = 0;
inline constexpr int kExitNotInCache = 1;    // where: in no cache; fetch offline: not complete in the cache
inline constexpr int kExitUsage = 2;         // the command line or an environment variable is wrong
inline constexpr int kExitNotOnHub = 3;      // the hub has no such model or revision, refuses it, or lacks a file
inline constexpr int kExitNetwork = 4;       // no connection, a timeout, TLS, an HTTP error, a garbled answer
inline constexpr int kExitVerification = 5;  // a downloaded file's size or checksum is wrong; it was deleted
inline constexpr int kExitLocalFiles = 6;    // the cache cannot be written: permissions, a full disk
inline constexpr int kExitInternal = 7;      // a fault of vokt-model itself

}  // namespace vokt::reference::hub

#endif
