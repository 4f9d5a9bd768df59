// main.cpp - the agent's program entry: hands the arguments to NSApplicationMain with the one delegate.
#include "KeyvaneAgentDelegate.h"
#include "TerminationRequest.h"

#include <CoreFoundation/CFPreferences.h>

#include <cstdio>

int main(int argc, char** argv) {
    // Diagnostics are lines; keep them whole and in order when standard output is a file or a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    InstallTerminationRequestHandler();
    // The agent only reads the domain: a damaged file stays where it is (read as empty) for the
    // configuration application to keep aside and tell the user; the log names it once.
    CFPreferencesSetDamagedFileCallBack(
        [](CFStringRef, CFStringRef damagedPath, CFStringRef keptPath, void*) {
            char damaged[4096] = "", kept[4096] = "";
            CFStringGetCString(damagedPath, damaged, sizeof damaged, kCFStringEncodingUTF8);
            if (keptPath)
                CFStringGetCString(keptPath, kept, sizeof kept, kCFStringEncodingUTF8);
            std::printf("Keyvane Agent->preferences file %s is not valid, read as empty%s%s\n", damaged,
                        keptPath ? "; kept as " : "", kept);
        },
        nullptr, false);
    return NSApplicationMain(argc, argv, [] { return std::make_unique<KeyvaneAgentDelegate>(); });
}
