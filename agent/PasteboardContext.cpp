// PasteboardContext.cpp - the context of a Services request: the pasteboard's string or its file names.
#include "KeyvaneAgentDelegate.h"

#include <AEText.h>

#include <AppKit/NSPasteboard.h>

namespace {

// This asks with a one-element array and is true when the pasteboard reports that type as
// available.
bool offers(NSPasteboard* pasteboard, NSPasteboardType type) {
    CFTypeRef types[] = {type};
    CFRetainPtr<CFArrayRef> wanted =
        adoptCF(CFArrayCreate(kCFAllocatorDefault, types, 1, &kCFTypeArrayCallBacks));
    return pasteboard->availableTypeFromArray(wanted.get()) != nullptr;
}

// Returns false when there is no string or the descriptor cannot be made from it.
bool makeTextContext(NSPasteboard* pasteboard, AEDesc* context) {
    CFRetainPtr<CFStringRef> string = pasteboard->stringForType(NSStringPboardType);
    return string && CreateUniTextDescFromCFString(string.get(), context) == noErr;
}

// Only the strings of the list: another requester's list may hold anything.
CFRetainPtr<CFArrayRef> pathsIn(CFArrayRef list) {
    CFRetainPtr<CFMutableArrayRef> paths =
        adoptCF(CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks));
    // Nulls and non-strings are dropped, so ["a", 3, "b"] gives ["a", "b"].
    for (CFIndex index = 0; index < CFArrayGetCount(list); ++index) {
        CFTypeRef path = CFArrayGetValueAtIndex(list, index);
        if (path && CFGetTypeID(path) == CFStringGetTypeID())
            CFArrayAppendValue(paths.get(), path);
    }
    return CFRetainPtr<CFArrayRef>(paths.get());
}

} // namespace

// The order is: text first when preferred, then file names, then text as a last resort only when
// text was not preferred.
void KeyvaneAgentDelegate::createContextFromPasteboard(NSPasteboard* pasteboard, Boolean prefersText) {
    if (!pasteboard)
        return;
    // If the preferred text cannot be built, control falls through to the file names.
    if (prefersText && offers(pasteboard, NSStringPboardType) &&
        makeTextContext(pasteboard, mContextDesc.get()))
        return;
    // Once file names are offered, the function returns even when their list is not an array, so
    // text is not tried.
    if (offers(pasteboard, NSFilenamesPboardType)) {
        CFRetainPtr<CFPropertyListRef> list = pasteboard->propertyListForType(NSFilenamesPboardType);
        if (list && CFGetTypeID(list.get()) == CFArrayGetTypeID())
            createAEListForFiles(pathsIn(static_cast<CFArrayRef>(list.get())).get());
        return;
    }
    if (!prefersText && offers(pasteboard, NSStringPboardType))
        makeTextContext(pasteboard, mContextDesc.get());
}
