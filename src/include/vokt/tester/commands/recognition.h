// The two recognition dialogues: the candidate sentences are listed, and the
// engine says which of them was spoken, recorded now (RecordAndRecog) or in a
// wave file (Recog).
#ifndef VOKT_COMMANDS_RECOGNITION_H
#define VOKT_COMMANDS_RECOGNITION_H

#include <string>

namespace vokt {

class Console;
class EngineOperations;

void runRecordAndRecog(EngineOperations& engine, const std::string& recordTimeText,
                       const std::string& candidateSentenceList, Console& console);
void runRecog(EngineOperations& engine, const std::string& wavFilename, const std::string& candidateSentenceList,
              Console& console);

}  // namespace vokt

#endif
