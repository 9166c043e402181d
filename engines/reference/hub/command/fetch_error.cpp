/*
 * Turns a kind of failure into the program's exit status, and an errno value into text.
 */
#include "fetch_error.h"

#include <cstring>

#include "model_exit_status.h"

namespace vokt::reference::hub {

int exitStatusOf(Failure failure) {
    // No default label, so that compilers can warn when a new Failure has no case; a value outside
    // the enum ends at kExitInternal.
    switch (failure) {
        case Failure::Usage:
            return kExitUsage;
        case Failure::NotInCache:
            return kExitNotInCache;
        case Failure::NotOnHub:
            return kExitNotOnHub;
        case Failure::Network:
            return kExitNetwork;
        case Failure::Verification:
            return kExitVerification;
        case Failure::LocalFiles:
            return kExitLocalFiles;
    }
    return kExitInternal;
}

std::string systemErrorText(int error) { return std::strerror(error); }

}  // namespace vokt::reference::hub
