// QuitEvent.cpp - the quit Apple event ends the agent through the application's normal termination.
#include "QuitEvent.h"

#include <AppKit/NSApplication.h>

#include <cstdio>

OSErr HandleQuitAppleEvent(const AppleEvent*, AppleEvent*, SRefCon) {
    std::printf("Keyvane Agent->quit requested\n");
    // The run loop ends after this event, once the reply (if any) has gone back to the sender.
    if (NSApp)
        NSApp->terminate();
    return noErr;
}

OSErr InstallQuitEventHandler(void) {
    return AEInstallEventHandler(kCoreEventClass, kAEQuitApplication,
                                 NewAEEventHandlerUPP(HandleQuitAppleEvent), nullptr, false);
}
