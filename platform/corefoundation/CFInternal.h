// CFInternal.h - conversions and accessors the platform layer shares around CF strings (internal).
#pragma once

#include <CoreFoundation/CFString.h>

#include <string>
#include <string_view>

namespace cf {

// The string as UTF-8; "" for NULL or a non-string. Unpaired surrogates become U+FFFD.
std::string utf8(CFStringRef string);
// The string's UTF-16 code units; empty for NULL or a non-string.
std::u16string utf16(CFStringRef string);
// A new string (+1) from UTF-8; NULL when the bytes are not valid UTF-8.
CFStringRef createString(std::string_view utf8);
// A new string (+1) from UTF-16 code units (any, even unpaired surrogates).
CFStringRef createString(std::u16string_view utf16);
// A new mutable string (+1) holding a copy of the UTF-8 text (invalid bytes become U+FFFD).
CFMutableStringRef createMutableString(std::string_view utf8);

// Text for "%@" and CFShow: a string is itself, anything else its description; "(null)" for NULL.
std::string describe(CFTypeRef object);

// True when the UTF-8 bytes are well-formed (no overlongs, surrogates or values above U+10FFFF).
bool isValidUTF8(std::string_view bytes);

} // namespace cf
