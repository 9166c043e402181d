// vokt-model as a function of its arguments, its streams, its environment
// and its way to the network, so that the tests run it whole without a
// process; main() only hands it the real ones.
#ifndef VOKT_MODEL_MODEL_COMMAND_H
#define VOKT_MODEL_MODEL_COMMAND_H

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <vokt/reference/hub/cache_folders.h>

#include "http_transport.h"
#include "network_settings.h"

namespace vokt::reference::hub {

struct CommandStreams {
    std::ostream& out;  // the folder, for scripts
    std::ostream& err;  // progress and messages
    bool errIsTerminal = false;
};

// Makes the transport when a command needs the network.
using TransportFactory = std::function<std::unique_ptr<HttpTransport>(const NetworkSettings&)>;

// The exit status (model_exit_status.h).
int runModelCommand(const std::vector<std::string>& arguments, const std::string& program,
                    const CommandStreams& streams, const Lookup& environment, const TransportFactory& transports);

}  // namespace vokt::reference::hub

#endif
