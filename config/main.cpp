// main.cpp - the configuration application's program entry.
#include "KeyvaneApplicationDelegate.h"

#include <AppKit/NSApplication.h>

#include <cstdio>

int main(int argc, char** argv) {
    // Line buffering sends each printed line on at once, even when stdout is a pipe or a file
    // rather than a terminal.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    return NSApplicationMain(argc, argv, [] { return std::make_unique<KeyvaneApplicationDelegate>(); });
}
