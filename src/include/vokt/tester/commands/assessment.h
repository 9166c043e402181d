// The two assessment dialogues: the engine scores a reading of a sentence,
// recorded now (RecordAndAssess) or from a wave file (Assess).
#ifndef VOKT_COMMANDS_ASSESSMENT_H
#define VOKT_COMMANDS_ASSESSMENT_H

#include <string>

namespace vokt {

class Console;
class EngineOperations;

void runRecordAndAssess(EngineOperations& engine, const std::string& recordTimeText, const std::string& sentence,
                        Console& console);
void runAssess(EngineOperations& engine, const std::string& wavFilename, const std::string& sentence, Console& console);

}  // namespace vokt

#endif
