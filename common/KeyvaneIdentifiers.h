// KeyvaneIdentifiers.h - the preferences domains shared by the two applications and the format version.
#pragma once

#include <CoreFoundation/CFString.h>

// The shared domain; both applications must use the same value. Null until SetKeyvaneIdentifiers().
extern CFStringRef kKeyvaneIdentifier;
// The domain of the older agent, read once by the configuration application for migration.
extern CFStringRef kKeyvaneOld32Identifier;
// The value written under "VERSION".
extern const SInt32 kKeyvaneVersion;

// Sets the two domain identifiers; call once at start-up before any preferences call. Calling it
// again does nothing.
void SetKeyvaneIdentifiers(void);
