// StringConversion.h - CFString to and from UTF-8 for the toolkit's char* interfaces (internal).
#pragma once

#include <CoreFoundation/CFRetainPtr.h>
#include <CoreFoundation/CFString.h>

#include <string>

namespace appkit {

// The empty string for null or an unconvertible string.
inline std::string utf8(CFStringRef string) {
    if (!string)
        return {};
    CFIndex capacity =
        CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8) + 1;
    std::string buffer(size_t(capacity), '\0');
    if (!CFStringGetCString(string, buffer.data(), capacity, kCFStringEncodingUTF8))
        return {};
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return buffer;
}

// Invalid UTF-8 gives the empty string, never null.
inline CFRetainPtr<CFStringRef> cfString(const std::string& text) {
    CFStringRef made = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(text.data()),
                                               CFIndex(text.size()), kCFStringEncodingUTF8, false);
    return made ? adoptCF(made) : adoptCF(CFStringCreateCopy(nullptr, CFSTR("")));
}

inline CFRetainPtr<CFStringRef> copyOrEmpty(CFStringRef string) {
    return adoptCF(CFStringCreateCopy(nullptr, string ? string : CFSTR("")));
}

} // namespace appkit
