#include <unistd.h>

#include <csignal>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "curl_transport.h"
#include "model_command.h"

int main(int argc, char** argv) {
    // A file size limit or a reader that went away is an error to report,
    // not a signal to die of.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    using namespace vokt::reference::hub;
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return runModelCommand(arguments, "vokt-model", {std::cout, std::cerr, isatty(STDERR_FILENO) == 1},
                           environmentVariable, [](const NetworkSettings& settings) -> std::unique_ptr<HttpTransport> {
                               return std::make_unique<CurlTransport>(settings, "vokt-model/" VOKT_MODEL_VERSION);
                           });
}
