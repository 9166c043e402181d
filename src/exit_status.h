// The tester's exit statuses.
#ifndef VOKT_EXIT_STATUS_H
#define VOKT_EXIT_STATUS_H

namespace vokt {

enum ExitStatus : int {
    kExitCompleted = 0,          // the run ran to its end (usage text and unknown names included)
    kExitEngineFailed = 1,       // an engine operation failed
    kExitEngineUnavailable = 2,  // a dialogue was asked for but the engine could not be created
    kExitInternalError = 3,      // the tester itself could not go on (out of memory)
};

}  // namespace vokt

#endif
