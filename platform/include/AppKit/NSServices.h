// NSServices.h - the Services mechanism: applications offer commands that take another program's pasteboard.
//
// A provider application lists its services under NSServices in its Info.plist; each entry names a
// menu item (NSMenuItem: {default = "Title"}), the message its provider receives (NSMessage), the
// port it is served on (NSPortName), the pasteboard types it takes (NSSendTypes) and optionally
// NSUserData and NSTimeout (milliseconds as a string). A launched NSApplication records its main
// bundle's entries in the user's services registry and serves them; other programs reach them by
// the menu item's title with NSPerformService. Only processes of the same user reach each other.
//
// Ownership: nothing is handed over; the arguments stay the caller's. Main thread only.
#pragma once

#include <AppKit/NSApplication.h>
#include <AppKit/NSPasteboard.h>

#include <CoreFoundation/CFString.h>

// Sends the pasteboard's contents (every declared type that holds a value) to the service whose
// menu item title is `itemName`, and waits for the provider to finish (up to the entry's NSTimeout,
// 30 seconds when it has none). A provider that is not running is started from its bundle first and
// given 10 seconds to serve its port. True when the provider ran the service; false (with the reason
// on standard error) when no such service is registered, the provider cannot be reached, the request
// times out or the provider reports an error or has no such message.
bool NSPerformService(CFStringRef itemName, NSPasteboard* pasteboard);

// Serves requests arriving on the port of that name from the current run loop (default mode), handing
// them to `provider` (not retained; it must outlive the registration). False when the name is taken
// by another process or this one already serves it.
bool NSRegisterServicesProvider(NSServicesProvider* provider, CFStringRef portName);
// Stops serving the port; its name is free again.
void NSUnregisterServicesProvider(CFStringRef portName);

// Records the main bundle's NSServices entries (with the bundle's location, so the provider can be
// started) in the user's services registry; removes its record when it has none.
void NSUpdateDynamicServices(void);
