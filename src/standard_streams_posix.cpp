#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "standard_streams.h"

namespace vokt {

void prepareStandardStreams() {
    // A closed standard descriptor would be handed out again by the next
    // open(), so that dialogue output could land in the candidate list or in
    // a file the engine opens. /dev/null keeps the slots taken; input from it
    // ends at once and output to it vanishes, just as with a closed stream.
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1) {
            const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
            if (opened != -1 && opened != fd) {
                dup2(opened, fd);
                close(opened);
            }
        }
    }
    // Output to a pipe whose reader has gone fails quietly, as it does on
    // Windows, instead of ending the process before the engine is released.
    signal(SIGPIPE, SIG_IGN);
}

}  // namespace vokt
