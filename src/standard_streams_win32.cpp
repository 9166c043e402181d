#include "standard_streams.h"

namespace vokt {

// Nothing to do here. The C run-time marks its three standard slots as taken
// at start-up even when the process was given no handle for them, so no file
// opened later (the candidate list, or one the engine opens) can take the
// place of standard output; and a write to a pipe whose reader has gone fails
// with an error instead of ending the process.
void prepareStandardStreams() {}

}  // namespace vokt
