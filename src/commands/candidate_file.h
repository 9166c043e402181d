// Opening a candidate list for the listing: for reading only, in text mode,
// and sharing the file with processes that read or write it meanwhile.
#ifndef VOKT_COMMANDS_CANDIDATE_FILE_H
#define VOKT_COMMANDS_CANDIDATE_FILE_H

#include <memory>
#include <string>

#include <vokt/tester/commands/text_source.h>

namespace vokt {

struct OpenedFile {
    std::unique_ptr<TextSource> text;  // null when the file could not be opened
    std::string failure;               // why, when it could not
};

// Never raises. A directory counts as a file that cannot be opened.
OpenedFile openCandidateFile(const std::string& name);

}  // namespace vokt

#endif
