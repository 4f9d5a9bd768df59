// QuitEvent.h - both applications answer the standard quit Apple event by ending in order.
#pragma once

#include <AE/AppleEvents.h>

// Handles kCoreEventClass / kAEQuitApplication: writes "<prefix>quit requested" (the prefix is the
// handler's reference constant, a C string) and the shared application terminates from its run loop,
// so the delegate's teardown runs. The configuration application finds the agent by its creator code
// 'KA32' and sends it this event to stop it; the uninstaller sends it to both applications.
OSErr HandleQuitAppleEvent(const AppleEvent* event, AppleEvent* reply, SRefCon refCon);
// Installs HandleQuitAppleEvent as the application's handler, with the prefix of its diagnostics (a
// string that lives as long as the process), which also opens the process to Apple events from other
// processes. Installed at launch.
OSErr InstallQuitEventHandler(const char* diagnosticPrefix);
