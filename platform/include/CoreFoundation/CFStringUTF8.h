/* CFStringUTF8.h - a Core Foundation string's characters as C++ UTF-8 text, for callers that hand text
 * to C++ and C libraries (Lua, the log, test expectations). */
#ifndef MACPLATFORM_CFSTRINGUTF8_H
#define MACPLATFORM_CFSTRINGUTF8_H

#ifdef __cplusplus

#include <CoreFoundation/CFString.h>

#include <string>

// The whole string as UTF-8, NUL characters included; "" for NULL. The text ends before an unpaired
// surrogate, which UTF-8 cannot carry.
inline std::string CFStringToUTF8(CFStringRef string) {
    if (!string)
        return {};
    const CFRange whole = CFRangeMake(0, CFStringGetLength(string));
    CFIndex bytes = 0;
    CFStringGetBytes(string, whole, kCFStringEncodingUTF8, 0, false, nullptr, 0, &bytes);
    std::string text(static_cast<size_t>(bytes), '\0');
    CFStringGetBytes(string, whole, kCFStringEncodingUTF8, 0, false, reinterpret_cast<UInt8*>(text.data()),
                     bytes, nullptr);
    return text;
}

#endif

#endif
