// CommonTestSupport.h - small conversions shared by the common library's tests.
#pragma once

#include <AE/AEDataModel.h>
#include <AE/AEDescOwner.h>
#include <CoreFoundation/CFRetainPtr.h>
#include <CoreFoundation/CoreFoundation.h>

#include <string>
#include <vector>

namespace commontest {

// Decodes the bytes as UTF-8 with no external-representation handling (the last argument is
// false). The returned pointer adopts the new reference, so the string is released when the
// pointer goes. Bytes that are not valid UTF-8 make CFStringCreateWithBytes return null.
inline CFRetainPtr<CFStringRef> cfString(const std::string& text) {
    return adoptCF(CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(text.data()),
                                           static_cast<CFIndex>(text.size()), kCFStringEncodingUTF8, false));
}

// Each char16_t is handed over as a UniChar of the same width, unit for unit, with no conversion,
// so surrogate pairs go in as they are.
inline CFRetainPtr<CFStringRef> cfString(const std::u16string& text) {
    return adoptCF(CFStringCreateWithCharacters(kCFAllocatorDefault,
                                                reinterpret_cast<const UniChar*>(text.data()),
                                                static_cast<CFIndex>(text.size())));
}

inline std::string utf8(CFStringRef string) {
    if (!string)
        return "<null>";
    // The maximum UTF-8 size is an upper bound, plus one byte for the terminating NUL.
    CFIndex size = CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8) + 1;
    std::string buffer(static_cast<size_t>(size), '\0');
    if (!CFStringGetCString(string, buffer.data(), size, kCFStringEncodingUTF8))
        return "<unconvertible>";
    // Trims the upper-bound buffer at the first NUL, so only the converted bytes remain. A string
    // holding U+0000 would be cut there as well.
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return buffer;
}

inline std::u16string utf16(CFStringRef string) {
    std::u16string text(static_cast<size_t>(CFStringGetLength(string)), u'\0');
    CFStringGetCharacters(string, CFRangeMake(0, CFStringGetLength(string)),
                          reinterpret_cast<UniChar*>(text.data()));
    return text;
}

inline CFRetainPtr<CFNumberRef> cfNumber(SInt32 value) {
    return adoptCF(CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &value));
}

// isFolder makes a directory URL. The temporary string from cfString lives to the end of the full
// expression, which is long enough for the call.
inline CFRetainPtr<CFURLRef> fileURL(const std::string& path, bool isFolder) {
    return adoptCF(CFURLCreateWithFileSystemPath(kCFAllocatorDefault, cfString(path).get(),
                                                 kCFURLPOSIXPathStyle, isFolder));
}

inline std::string pathOf(CFURLRef url) {
    UInt8 buffer[4096];
    // resolveAgainstBase is true, so a relative URL yields an absolute path. A path longer than
    // 4096 bytes with its NUL, or a URL with no file-system form, gives "<no path>".
    if (!CFURLGetFileSystemRepresentation(url, true, buffer, sizeof buffer))
        return "<no path>";
    return reinterpret_cast<const char*>(buffer);
}

} // namespace commontest
