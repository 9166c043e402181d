/*
 * Prepares the standard streams before the console uses them, then exits with runTester's status.
 */
#include <iostream>

#include <vokt/tester/console.h>

#include "standard_streams.h"
#include "tester.h"

int main(int argc, char** argv) {
    vokt::prepareStandardStreams();
    vokt::Console console(std::cin, std::cout, std::cerr);
    return vokt::runTester(argc, argv, console);
}
