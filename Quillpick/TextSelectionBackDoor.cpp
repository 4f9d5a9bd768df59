// TextSelectionBackDoor.cpp - registering the helper's port and answering requests with the selected text.
#include "TextSelectionBackDoor.h"

#include "SelectionRequestor.h"

#include <AppKit/NSLog.h>
#include <Carbon/Processes.h>
#include <CoreFoundation/CFRetainPtr.h>
#include <CoreFoundation/CFString.h>

#include <gtk/gtk.h>

#include <exception>
#include <string>

namespace quillpick {

namespace {

// The application exists once GTK has opened its display.
bool applicationExists() {
    return gdk_display_get_default() != nullptr;
}

void logException(CFStringRef format, const std::exception& exception) {
    auto reason =
        adoptCF(CFStringCreateWithCString(kCFAllocatorDefault, exception.what(), kCFStringEncodingUTF8));
    NSLog(format, reason.get());
}

CFDataRef replyWithSelectedText() {
    GtkWidget* requestor = validRequestorForStringSelection();
    if (!requestor)
        return nullptr;
    // Each request gets a fresh private pasteboard, gone when the request is answered; the user's
    // clipboard is never touched.
    std::string privatePasteboard;
    writeSelectionToPasteboard(requestor, privatePasteboard);
    if (privatePasteboard.empty())
        return nullptr;
    auto text = adoptCF(CFStringCreateWithBytes(
        kCFAllocatorDefault, reinterpret_cast<const UInt8*>(privatePasteboard.data()),
        static_cast<CFIndex>(privatePasteboard.size()), kCFStringEncodingUTF8, false));
    if (!text)
        return nullptr;
    // UTF-16 in this process's byte order, after a byte-order mark.
    return CFStringCreateExternalRepresentation(kCFAllocatorDefault, text.get(), kCFStringEncodingUnicode, 0);
}

} // namespace

TextSelectionBackDoor* TextSelectionBackDoor::create() {
    if (!applicationExists())
        return nullptr;
    auto* backDoor = new TextSelectionBackDoor;
    try {
        backDoor->registerPort();
    } catch (const std::exception& exception) {
        logException(CFSTR("TextSelectionBackDoor init received exception: %@"), exception);
    }
    return backDoor;
}

void TextSelectionBackDoor::registerPort() {
    ProcessSerialNumber psn = {0, 0};
    GetCurrentProcess(&psn); // both halves stay zero when it fails
    CFStringRef processName = nullptr;
    CopyProcessName(&psn, &processName);
    auto name = adoptCF(processName);
    auto portName = adoptCF(CFStringCreateWithFormat(
        kCFAllocatorDefault, nullptr, CFSTR("Quillpick for %@-%u_%u"), name.get(),
        static_cast<unsigned>(psn.highLongOfPSN), static_cast<unsigned>(psn.lowLongOfPSN)));
    CFMessagePortContext context = {0, nullptr, nullptr, nullptr, nullptr};
    mMessagePortRef = CFMessagePortCreateLocal(kCFAllocatorDefault, portName.get(), TextSelectionListenerProc,
                                               &context, nullptr);
    if (!mMessagePortRef)
        return; // the name is taken, or no port could be made: no text from this application
    auto source = adoptCF(CFMessagePortCreateRunLoopSource(kCFAllocatorDefault, mMessagePortRef, 0));
    if (source)
        CFRunLoopAddSource(CFRunLoopGetCurrent(), source.get(), kCFRunLoopDefaultMode);
}

TextSelectionBackDoor::~TextSelectionBackDoor() {
    if (mMessagePortRef) {
        CFMessagePortInvalidate(mMessagePortRef);
        CFRelease(mMessagePortRef);
        mMessagePortRef = nullptr;
    }
}

CFDataRef TextSelectionListenerProc(CFMessagePortRef, SInt32, CFDataRef, void*) {
    // The message ID and data are not looked at: every message is the same request.
    if (!applicationExists())
        return nullptr;
    try {
        return replyWithSelectedText();
    } catch (const std::exception& exception) {
        logException(CFSTR("TextSelectionListenerProc received exception: %@"), exception);
        return nullptr;
    } catch (...) {
        return nullptr; // nothing may unwind into the run loop's C callers
    }
}

} // namespace quillpick
