// ServicesWire.h - the bytes of a Services request and its reply: flattened property lists, checked on
// arrival.
#pragma once

#include <AppKit/NSPasteboard.h>

#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFRetainPtr.h>
#include <CoreFoundation/CFString.h>

#include <string>

namespace appkit {

// The message ID a Services request travels under.
constexpr SInt32 kServicesRequestMessage = 'serv';

struct ServicesRequest {
    CFRetainPtr<CFStringRef> message;
    CFRetainPtr<CFStringRef> userData; // null when the entry has none
    NSRef<NSPasteboard> pasteboard;    // a unique pasteboard, out of the table, with the contents
};

// A binary property list: {NSMessage, NSUserData?, NSPasteboardTypes: [type...],
// NSPasteboardContents: {type: value}} with only the declared types that hold a value. Null when a
// value cannot be written as a property list.
CFRetainPtr<CFDataRef> createRequestData(CFStringRef message, CFStringRef userData,
                                         const NSPasteboard* pasteboard);
// False, with the reason in `problem`, for anything but a request of the form above (wrong types,
// a value for an undeclared type, a value that is not a string, data or property list).
bool parseRequestData(CFDataRef data, ServicesRequest& request, std::string& problem);

// {NSServiceResult: bool, NSServiceError?: string}
CFRetainPtr<CFDataRef> createReplyData(bool performed, CFStringRef error);
// False when the reply is missing or malformed; else `performed` and `error` (null when none).
bool parseReplyData(CFDataRef data, bool& performed, CFRetainPtr<CFStringRef>& error);

std::string utf8String(CFStringRef string);

} // namespace appkit
