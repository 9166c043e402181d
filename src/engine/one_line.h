// Text from an engine or the platform, made fit for one line of a message.
#ifndef VOKT_ENGINE_ONE_LINE_H
#define VOKT_ENGINE_ONE_LINE_H

#include <string>

namespace vokt {

// The text with each CR and LF made a space, without the white space around
// it: a description may come in any shape, a message line may not.
std::string oneLine(std::string text);

}  // namespace vokt

#endif
