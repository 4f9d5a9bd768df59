// main.cpp - the agent's program entry: hands the arguments to NSApplicationMain with the one delegate.
#include "KeyvaneAgentDelegate.h"
#include "TerminationRequest.h"

#include <cstdio>

int main(int argc, char** argv) {
    // Diagnostics are lines; keep them whole and in order when standard output is a file or a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    InstallTerminationRequestHandler();
    return NSApplicationMain(argc, argv, [] { return std::make_unique<KeyvaneAgentDelegate>(); });
}
