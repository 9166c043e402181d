// Runs a program the way a script would: arguments as given, standard input
// at its end, standard output and error captured.
#ifndef VOKT_REFERENCE_E2E_CHILD_PROCESS_H
#define VOKT_REFERENCE_E2E_CHILD_PROCESS_H

#include <map>
#include <string>
#include <vector>

namespace vokt::reference::e2e {

struct ChildResult {
    std::string out;
    std::string err;
    int status = -1;  // exit status, or -1 when a signal ended it
};

// `environment` is added to (and overrides) this process's environment.
ChildResult runChild(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment);

}  // namespace vokt::reference::e2e

#endif
