/*
 * Starts the program in one of two roles: a worker when the first argument is the worker mode
 * argument, otherwise the parent that parses options and runs the evaluation.
 */
#include <iostream>
#include <string>
#include <vector>

#include "console_signals.h"
#include "evaluation.h"
#include "worker.h"
#include "worker_process.h"

int main(int argc, char** argv) {
    // With argc 0 there is no program name to skip, and the range is empty.
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (!arguments.empty() && arguments[0] == vokt::eval::kWorkerModeArgument)
        return vokt::eval::runWorkerMode(arguments);
    const std::string program = argc > 0 && argv[0][0] != '\0' ? argv[0] : "vokt-eval";
    std::string executable;
    try {
        executable = vokt::eval::currentExecutable();
    } catch (const std::exception& e) {
        // runEvaluation's own handlers are not yet in place, so the failure is reported here.
        std::cerr << "vokt-eval: " << e.what() << "\n";
        return vokt::eval::kExitInternal;
    }
    return vokt::eval::runEvaluation(
        arguments, program, executable,
        {std::cout, std::cerr, vokt::eval::standardErrorIsTerminal(), vokt::eval::standardOutputTakesUnicode()});
}
