// CFStringEncoding.h - conversion between the supported text encodings and UTF-16 (internal).
#pragma once

#include <CoreFoundation/CFString.h>

#include <optional>
#include <string>
#include <string_view>

namespace cf::encoding {

bool isSupported(CFStringEncoding encoding);
// True for encodings whose first 128 values are ASCII and whose units are single bytes.
bool isAsciiCompatibleSingleByte(CFStringEncoding encoding);

// The text of the bytes as UTF-16, or nothing when a byte sequence is invalid in the encoding.
// With `external`, UTF-16/UTF-32 byte-order marks are honoured and a UTF-8 one is dropped.
std::optional<std::u16string> decode(std::string_view bytes, CFStringEncoding encoding, bool external);

// Encodes the character starting at units[index], appending its bytes to `out`. Returns the number of
// code units consumed (1 or 2); sets `representable` to false (appending nothing) when the encoding
// has no form for it.
size_t encodeOne(std::u16string_view units, size_t index, CFStringEncoding encoding, std::string& out,
                 bool& representable);

// The byte-order mark written at the front of an external representation ("" for none).
std::string byteOrderMark(CFStringEncoding encoding);

// Strict UTF-8 to UTF-16; nothing when the bytes are not well-formed.
std::optional<std::u16string> fromUTF8(std::string_view bytes);
// Lenient UTF-8 to UTF-16: each invalid byte becomes U+FFFD.
std::u16string fromUTF8Lenient(std::string_view bytes);
// UTF-16 to UTF-8: unpaired surrogates become U+FFFD.
std::string toUTF8(std::u16string_view units);

inline bool isHighSurrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
inline bool isLowSurrogate(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}
void appendCodePoint(std::u16string& out, char32_t codePoint);

} // namespace cf::encoding
