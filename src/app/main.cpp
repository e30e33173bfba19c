/*
 * Turns the arguments into options and hands them to runProgram; bad arguments exit with 2, a help
 * request with 0.
 */
#include "app/CommandLine.h"
#include "app/Program.h"

#include <cstdio>

int main(int argc, char** argv) {
    app::Options options;
    std::string error;
    if (!app::parseCommandLine(argc, argv, options, error)) {
        std::fprintf(stderr, "brenvia: %s\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(app::usage("brenvia").c_str(), stdout);
        return 0;
    }
    return app::runProgram(options);
}
