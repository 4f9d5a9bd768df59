// CFInternal.cpp - UTF-8 and UTF-16 conversions of CF strings for the rest of the platform layer.
#include "corefoundation/CFInternal.h"

#include "corefoundation/CFStringEncoding.h"
#include "corefoundation/CFStringObject.h"

namespace cf {

std::string utf8(CFStringRef string) {
    if (!isType(string, kStringTypeID))
        return {};
    // A string object's describe yields its text as UTF-8, the same text %@ prints.
    return cf::string(string)->describe();
}

std::u16string utf16(CFStringRef string) {
    if (!isType(string, kStringTypeID))
        return {};
    return cf::string(string)->units();
}

CFStringRef createString(std::string_view utf8) {
    // The final false says the bytes are not an external representation, so no byte-order mark is
    // looked for.
    return CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(utf8.data()),
                                   CFIndex(utf8.size()), kCFStringEncodingUTF8, false);
}

CFStringRef createString(std::u16string_view utf16) {
    // The units are copied into an owned buffer, so the view need not outlive the call.
    return makeString(std::u16string(utf16));
}

CFMutableStringRef createMutableString(std::string_view utf8) {
    // Lenient decoding never fails, so unlike createString bad bytes never produce NULL.
    return new __CFString(encoding::fromUTF8Lenient(utf8), true);
}

std::string describe(CFTypeRef object) {
    if (!object)
        return "(null)";
    return cf::object(object)->describe();
}

bool isValidUTF8(std::string_view bytes) {
    // The strict decoder returns an empty optional for malformed input.
    return encoding::fromUTF8(bytes).has_value();
}

} // namespace cf
