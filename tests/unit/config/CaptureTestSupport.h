// CaptureTestSupport.h - shortcut lists, key events and CF strings for the capture sheet's tests.
#pragma once

#include <AppKit/NSEvent.h>
#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFRetainPtr.h>
#include <CoreFoundation/CFString.h>

#include <string>

namespace capturetest {

inline std::string utf8(CFStringRef string) {
    if (!string)
        return "(null)";
    CFIndex size = CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8) + 1;
    std::string text(static_cast<size_t>(size), '\0');
    if (!CFStringGetCString(string, text.data(), size, kCFStringEncodingUTF8))
        return "(unconvertible)";
    text.resize(std::char_traits<char>::length(text.c_str()));
    return text;
}

inline CFRetainPtr<CFStringRef> cfString(const std::string& text) {
    return adoptCF(CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8));
}

// A key press as the window system delivers it.
inline NSRef<NSEvent> keyPress(unsigned short keyCode, NSEventModifierFlags flags,
                               const std::string& ignoringModifiers) {
    auto characters = cfString(ignoringModifiers);
    return NSEvent::keyEventWithType(NSKeyDown, flags, characters.get(), characters.get(), false, keyCode);
}

} // namespace capturetest
