// CFURLEscapes.cpp - adding and replacing percent escapes in strings meant for URLs.
#include "corefoundation/CFInternal.h"
#include "corefoundation/CFRuntime.h"
#include "corefoundation/CFStringEncoding.h"
#include "corefoundation/CFURLParts.h"

#include <CoreFoundation/CFURL.h>

#include <cstring>

namespace {

// Characters that may never stand unescaped in a URL.
bool isIllegalInURL(char16_t c) {
    // Covers control characters, space, everything from DEL upward and the listed punctuation,
    // including '%' itself so literal percents get escaped; NUL is caught by the first test, so
    // strchr never matches the terminator.
    return c <= 0x20 || c >= 0x7F || (c < 0x80 && std::strchr("\"%<>[\\]^`{|}", char(c)));
}

bool contains(const std::u16string& set, char16_t c) {
    return set.find(c) != std::u16string::npos;
}

} // namespace

extern "C" {

// Each character is kept when listed in charactersToLeaveUnescaped, or when legal and not listed
// in legalURLCharactersToBeEscaped; otherwise it is encoded and each byte written as %XX in
// uppercase hex. A non-string input, an unsupported encoding or an unencodable character gives
// null.
CFStringRef CFURLCreateStringByAddingPercentEscapes(CFAllocatorRef, CFStringRef originalString,
                                                    CFStringRef charactersToLeaveUnescaped,
                                                    CFStringRef legalURLCharactersToBeEscaped,
                                                    CFStringEncoding encoding) {
    if (!cf::isType(originalString, cf::kStringTypeID) || !cf::encoding::isSupported(encoding))
        return nullptr;
    static const char kHex[] = "0123456789ABCDEF";
    std::u16string units = cf::utf16(originalString);
    std::u16string leave = cf::utf16(charactersToLeaveUnescaped);
    std::u16string escape = cf::utf16(legalURLCharactersToBeEscaped);
    std::string result;
    for (size_t i = 0; i < units.size();) {
        char16_t c = units[i];
        // The leave-unescaped set wins over the to-be-escaped set when a character is in both.
        if (contains(leave, c) || (!isIllegalInURL(c) && !contains(escape, c))) {
            result += char(c); // every character kept here is ASCII
            ++i;
            continue;
        }
        std::string bytes;
        bool representable = true;
        // Advances by however many UTF-16 units the encoder consumed, which need not be one.
        i += cf::encoding::encodeOne(units, i, encoding, bytes, representable);
        if (!representable)
            return nullptr;
        // With UTF-8, a space is written "%20" and "é" becomes two bytes, "%C3%A9".
        for (char byte : bytes) {
            auto value = static_cast<unsigned char>(byte);
            result += '%';
            result += kHex[value >> 4];
            result += kHex[value & 0xF];
        }
    }
    return cf::createString(result);
}

CFStringRef CFURLCreateStringByReplacingPercentEscapes(CFAllocatorRef, CFStringRef originalString,
                                                       CFStringRef charactersToLeaveEscaped) {
    if (!cf::isType(originalString, cf::kStringTypeID))
        return nullptr;
    // NULL means leave every escape alone; "" means replace them all.
    if (!charactersToLeaveEscaped)
        return static_cast<CFStringRef>(CFStringCreateCopy(kCFAllocatorDefault, originalString));
    // Escapes for listed characters stay as written; a '%' not followed by two hex digits makes
    // the whole call return null.
    std::optional<std::string> bytes =
        cf::url::unescape(cf::utf8(originalString), cf::utf8(charactersToLeaveEscaped));
    if (!bytes)
        return nullptr;
    return cf::createString(*bytes);
}

} // extern "C"
