// ServicesRegistry.h - the user's services registry: one property-list file per provider bundle.
#pragma once

#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFRetainPtr.h>
#include <CoreFoundation/CFString.h>

#include <string>

namespace appkit {

// Writes <identifier>.plist = {NSBundlePath, NSExecutablePath, NSServices} for the bundle, in one
// step (a reader never sees half); removes the file when the bundle has no NSServices array. False
// when the file could not be written.
bool recordBundleServices(CFBundleRef bundle);

struct ServiceEntry {
    CFRetainPtr<CFStringRef> portName;
    CFRetainPtr<CFStringRef> message;
    CFRetainPtr<CFStringRef> userData; // null when the entry has none
    double timeout = 30.0;             // seconds
    std::string executablePath;        // empty when unknown
};

// The first entry (files in name order, entries in order) whose menu item title is `itemName`.
// Files that are not property lists of the recorded form, and entries without a port or message,
// are passed over.
bool findService(CFStringRef itemName, ServiceEntry& entry);

} // namespace appkit
