// QuitEvent.h - the agent answers the standard quit Apple event by ending in order.
#pragma once

#include <AE/AppleEvents.h>

// Handles kCoreEventClass / kAEQuitApplication: the shared application terminates from its run loop,
// so the delegate's teardown runs. Installed at launch; the configuration application finds the agent
// by its creator code 'KA32' and sends it this event to stop it.
OSErr HandleQuitAppleEvent(const AppleEvent* event, AppleEvent* reply, SRefCon refCon);
// Installs HandleQuitAppleEvent as the application's handler, which also opens the process to Apple
// events from other processes.
OSErr InstallQuitEventHandler(void);
