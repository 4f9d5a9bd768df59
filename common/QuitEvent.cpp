// QuitEvent.cpp - the quit Apple event ends the application through its normal termination.
#include "QuitEvent.h"

#include <AppKit/NSApplication.h>

#include <cstdio>

OSErr HandleQuitAppleEvent(const AppleEvent*, AppleEvent*, SRefCon refCon) {
    const char* prefix = reinterpret_cast<const char*>(refCon);
    std::printf("%squit requested\n", prefix ? prefix : "");
    // The run loop ends after this event, once the reply (if any) has gone back to the sender.
    if (NSApp)
        NSApp->terminate();
    return noErr;
}

OSErr InstallQuitEventHandler(const char* diagnosticPrefix) {
    return AEInstallEventHandler(kCoreEventClass, kAEQuitApplication,
                                 NewAEEventHandlerUPP(HandleQuitAppleEvent),
                                 reinterpret_cast<SRefCon>(const_cast<char*>(diagnosticPrefix)), false);
}
