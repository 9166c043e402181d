// Makes the standard streams safe to use before the run starts.
#ifndef VOKT_STANDARD_STREAMS_H
#define VOKT_STANDARD_STREAMS_H

namespace vokt {

void prepareStandardStreams();

}  // namespace vokt

#endif
