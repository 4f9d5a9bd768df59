// CFStringEncoding.cpp - decoding bytes into UTF-16 and encoding UTF-16 into bytes for each supported
// encoding.
#include "corefoundation/CFStringEncoding.h"

#include <array>

namespace cf::encoding {
namespace {

// Fixes the byte order used when text has no byte-order mark. The plain kCFStringEncodingUTF16 and
// kCFStringEncodingUTF32 follow the host's order, while the BE and LE variants name their own. The
// compiler's predefined macros settle it at compile time.
constexpr bool kHostIsBigEndian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;

// High halves (0x80-0xFF) of the single-byte encodings; 0 marks an unassigned byte.
constexpr std::array<char16_t, 128> kMacRomanHigh = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7};

// Only bytes 0x80-0x9F of Windows Latin 1 need a table. Entry k describes byte 0x80 + k, and
// singleByteToUnicode handles the rest of the high half as ISO Latin 1.
constexpr std::array<char16_t, 32> kWindowsLatin1C1 = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The character of one byte in a single-byte encoding; 0 with `valid` false when unassigned.
char16_t singleByteToUnicode(UInt8 byte, CFStringEncoding encoding, bool& valid) {
    // `valid` starts out true, so every assigned path only has to return a value. Only a zero
    // Windows Latin 1 entry or an encoding with no table clears it.
    valid = true;
    // Bytes below 0x80 are treated as ASCII before the switch, whatever encoding is passed.
    if (byte < 0x80)
        return byte;
    switch (encoding) {
    case kCFStringEncodingMacRoman:
        return kMacRomanHigh[byte - 0x80];
    // In ISO Latin 1 a byte's value is its code point, so the byte is returned unchanged.
    case kCFStringEncodingISOLatin1:
        return byte;
    case kCFStringEncodingWindowsLatin1:
        // From 0xA0 upward Windows Latin 1 agrees with ISO Latin 1. For example, 0xE9 returns
        // U+00E9.
        if (byte >= 0xA0)
            return byte;
        // A zero entry marks a byte with no character: 0 is returned and `valid` is false, which
        // makes decode reject the whole input.
        valid = kWindowsLatin1C1[byte - 0x80] != 0;
        return kWindowsLatin1C1[byte - 0x80];
    // kCFStringEncodingASCII reaches this case for bytes 0x80 and above, so those bytes are
    // invalid in ASCII.
    default:
        valid = false;
        return 0;
    }
}

// Reverses singleByteToUnicode by a linear search over the 128 high bytes, and the first match
// wins. Each character above 0x7F can therefore cost up to 128 table lookups.
bool unicodeToSingleByte(char32_t codePoint, CFStringEncoding encoding, UInt8& byte) {
    if (codePoint < 0x80) {
        byte = UInt8(codePoint);
        return true;
    }
    // `candidate` is unsigned rather than UInt8 so the loop can stop after 0xFF instead of
    // wrapping back to 0.
    for (unsigned candidate = 0x80; candidate <= 0xFF; ++candidate) {
        bool valid = false;
        // A candidate counts only when its byte is assigned and decodes to exactly this code
        // point.
        if (singleByteToUnicode(UInt8(candidate), encoding, valid) == codePoint && valid) {
            byte = UInt8(candidate);
            return true;
        }
    }
    return false;
}

bool isUTF16Family(CFStringEncoding encoding) {
    return encoding == kCFStringEncodingUTF16 || encoding == kCFStringEncodingUTF16BE ||
           encoding == kCFStringEncodingUTF16LE;
}

bool isUTF32Family(CFStringEncoding encoding) {
    return encoding == kCFStringEncodingUTF32 || encoding == kCFStringEncodingUTF32BE ||
           encoding == kCFStringEncodingUTF32LE;
}

// Rejects an odd byte count, then copies 16-bit units in the chosen order. The units are not
// checked for surrogate pairing.
std::optional<std::u16string> decodeUTF16(std::string_view bytes, CFStringEncoding encoding) {
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    bool bigEndian =
        encoding == kCFStringEncodingUTF16BE || (encoding == kCFStringEncodingUTF16 && kHostIsBigEndian);
    size_t offset = 0;
    // Only the plain kCFStringEncodingUTF16 looks for a mark, and a mark it finds overrides the
    // host-order default. The mark is skipped rather than kept as U+FEFF. The BE and LE variants
    // keep a leading FEFF as a character.
    if (encoding == kCFStringEncodingUTF16 && bytes.size() >= 2) {
        UInt8 b0 = UInt8(bytes[0]), b1 = UInt8(bytes[1]);
        // For example, the bytes FE FF 00 41 give offset 2, big-endian order and a single unit
        // 0x0041.
        if (b0 == 0xFE && b1 == 0xFF) {
            bigEndian = true;
            offset = 2;
        } else if (b0 == 0xFF && b1 == 0xFE) {
            bigEndian = false;
            offset = 2;
        }
    }
    std::u16string units;
    units.reserve((bytes.size() - offset) / 2);
    // The byte count is even here, so the test i + 1 < size visits every pair without reading past
    // the end.
    for (size_t i = offset; i + 1 < bytes.size(); i += 2) {
        UInt8 b0 = UInt8(bytes[i]), b1 = UInt8(bytes[i + 1]);
        // In little-endian order the second byte is the high one: 41 00 gives 0x0041.
        units.push_back(bigEndian ? char16_t(b0 << 8 | b1) : char16_t(b1 << 8 | b0));
    }
    return units;
}

// Each 4-byte value becomes one or two UTF-16 units through appendCodePoint. A single value above
// 0x10FFFF or in the surrogate range fails the whole decode.
std::optional<std::u16string> decodeUTF32(std::string_view bytes, CFStringEncoding encoding) {
    if (bytes.size() % 4 != 0)
        return std::nullopt;
    bool bigEndian =
        encoding == kCFStringEncodingUTF32BE || (encoding == kCFStringEncodingUTF32 && kHostIsBigEndian);
    // Builds one 32-bit value from the four bytes at offset i in the requested order. Reading byte
    // by byte means neither alignment nor host order matters.
    auto read = [&](size_t i, bool big) {
        const auto* b = reinterpret_cast<const UInt8*>(bytes.data()) + i;
        return big ? char32_t(b[0]) << 24 | char32_t(b[1]) << 16 | char32_t(b[2]) << 8 | b[3]
                   : char32_t(b[3]) << 24 | char32_t(b[2]) << 16 | char32_t(b[1]) << 8 | b[0];
    };
    size_t offset = 0;
    if (encoding == kCFStringEncodingUTF32 && bytes.size() >= 4) {
        // Big-endian is tried first: 00 00 FE FF reads as 0xFEFF big-endian, and FF FE 00 00 reads
        // as 0xFEFF little-endian.
        if (read(0, true) == 0xFEFF) {
            bigEndian = true;
            offset = 4;
        } else if (read(0, false) == 0xFEFF) {
            bigEndian = false;
            offset = 4;
        }
    }
    std::u16string units;
    for (size_t i = offset; i < bytes.size(); i += 4) {
        char32_t codePoint = read(i, bigEndian);
        if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return std::nullopt;
        appendCodePoint(units, codePoint);
    }
    return units;
}

// Decodes one UTF-8 sequence at bytes[i]; returns its length, 0 when malformed.
size_t decodeUTF8Sequence(std::string_view bytes, size_t i, char32_t& codePoint) {
    auto byteAt = [&](size_t k) { return UInt8(bytes[k]); };
    UInt8 lead = byteAt(i);
    size_t length;
    char32_t minimum;
    // A single byte below 0x80 is its own code point, and no continuation bytes are read.
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    // The lead byte's high bits give the sequence length, and its low bits start the value.
    // `minimum` is the smallest value that needs that length. A stray continuation byte (10xxxxxx)
    // or a lead of F8-FF falls to the else branch and is malformed.
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        codePoint = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        codePoint = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        codePoint = lead & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the input is reported as malformed, so no byte past the end
    // is read.
    if (i + length > bytes.size())
        return 0;
    for (size_t k = 1; k < length; ++k) {
        UInt8 next = byteAt(i + k);
        if ((next & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits. For E2 82 AC the value goes 0x2, then 0x82, then
        // 0x20AC, with length 3.
        codePoint = codePoint << 6 | (next & 0x3F);
    }
    // This rejects overlong forms, values above the Unicode range and encoded surrogates. For
    // example, C0 80 decodes to 0, which is below 0x80, and ED A0 80 decodes to 0xD800.
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

// Writes 1-4 bytes depending on the code point's range. For example, U+00E9 becomes C3 A9.
void appendUTF8(std::string& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out += char(codePoint);
    } else if (codePoint < 0x800) {
        out += char(0xC0 | codePoint >> 6);
        out += char(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += char(0xE0 | codePoint >> 12);
        out += char(0x80 | (codePoint >> 6 & 0x3F));
        out += char(0x80 | (codePoint & 0x3F));
    } else {
        out += char(0xF0 | codePoint >> 18);
        out += char(0x80 | (codePoint >> 12 & 0x3F));
        out += char(0x80 | (codePoint >> 6 & 0x3F));
        out += char(0x80 | (codePoint & 0x3F));
    }
}

// Writes one 16-bit unit as two bytes, high byte first when `bigEndian` is set.
void appendUnit16(std::string& out, char16_t unit, bool bigEndian) {
    char high = char(unit >> 8), low = char(unit & 0xFF);
    out += bigEndian ? high : low;
    out += bigEndian ? low : high;
}

} // namespace

// Code points from 0x10000 become a surrogate pair. For example, U+1F600 minus 0x10000 is 0xF600,
// which gives D83D (0xF600 >> 10 = 0x3D) and DE00 (0xF600 & 0x3FF = 0x200).
void appendCodePoint(std::u16string& out, char32_t codePoint) {
    if (codePoint < 0x10000) {
        out += char16_t(codePoint);
        return;
    }
    codePoint -= 0x10000;
    out += char16_t(0xD800 + (codePoint >> 10));
    out += char16_t(0xDC00 + (codePoint & 0x3FF));
}

bool isSupported(CFStringEncoding encoding) {
    return isAsciiCompatibleSingleByte(encoding) || encoding == kCFStringEncodingUTF8 ||
           isUTF16Family(encoding) || isUTF32Family(encoding);
}

bool isAsciiCompatibleSingleByte(CFStringEncoding encoding) {
    return encoding == kCFStringEncodingASCII || encoding == kCFStringEncodingMacRoman ||
           encoding == kCFStringEncodingISOLatin1 || encoding == kCFStringEncodingWindowsLatin1;
}

// Each byte yields at most one unit (a 4-byte sequence yields two), so bytes.size() is enough to
// reserve. One malformed sequence fails the whole conversion.
std::optional<std::u16string> fromUTF8(std::string_view bytes) {
    std::u16string units;
    units.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        char32_t codePoint = 0;
        size_t length = decodeUTF8Sequence(bytes, i, codePoint);
        if (length == 0)
            return std::nullopt;
        appendCodePoint(units, codePoint);
        i += length;
    }
    return units;
}

std::u16string fromUTF8Lenient(std::string_view bytes) {
    std::u16string units;
    units.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        char32_t codePoint = 0;
        size_t length = decodeUTF8Sequence(bytes, i, codePoint);
        // On a malformed sequence, emits U+FFFD and moves on by one byte. For E2 82 41, the E2
        // fails because 41 is not a continuation byte, and then 82 fails as a lead, so the output
        // is FFFD FFFD 'A'.
        if (length == 0) {
            units += u'\uFFFD';
            ++i;
            continue;
        }
        appendCodePoint(units, codePoint);
        i += length;
    }
    return units;
}

std::string toUTF8(std::u16string_view units) {
    std::string out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t unit = units[i];
        // A well-formed pair is merged into one code point. D83D DE00 gives 0x10000 + (0x3D << 10)
        // + 0x200 = 0x1F600.
        if (isHighSurrogate(unit) && i + 1 < units.size() && isLowSurrogate(units[i + 1])) {
            appendUTF8(out, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            appendUTF8(out, 0xFFFD);
        } else {
            appendUTF8(out, unit);
        }
    }
    return out;
}

std::optional<std::u16string> decode(std::string_view bytes, CFStringEncoding encoding, bool external) {
    if (encoding == kCFStringEncodingUTF8) {
        // The UTF-8 byte-order mark is dropped only when `external` is set. Otherwise it decodes
        // as U+FEFF at the front of the text.
        if (external && bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
            bytes.remove_prefix(3);
        return fromUTF8(bytes);
    }
    if (isUTF16Family(encoding))
        return decodeUTF16(bytes, encoding);
    if (isUTF32Family(encoding))
        return decodeUTF32(bytes, encoding);
    // Any encoding outside these families gives nothing.
    if (!isAsciiCompatibleSingleByte(encoding))
        return std::nullopt;
    std::u16string units;
    units.reserve(bytes.size());
    for (char c : bytes) {
        bool valid = false;
        char16_t unit = singleByteToUnicode(UInt8(c), encoding, valid);
        // One unassigned byte fails the whole decode; nothing is substituted for it.
        if (!valid)
            return std::nullopt;
        units += unit;
    }
    return units;
}

size_t encodeOne(std::u16string_view units, size_t index, CFStringEncoding encoding, std::string& out,
                 bool& representable) {
    representable = true;
    char32_t unit = units[index];
    // UTF-16 output copies each unit as it stands, surrogates included, one unit per call. A pair
    // therefore takes two calls, and `representable` stays true.
    if (encoding == kCFStringEncodingUTF16 || encoding == kCFStringEncodingUTF16BE ||
        encoding == kCFStringEncodingUTF16LE) {
        bool bigEndian =
            encoding == kCFStringEncodingUTF16BE || (encoding == kCFStringEncodingUTF16 && kHostIsBigEndian);
        appendUnit16(out, char16_t(unit), bigEndian);
        return 1;
    }
    size_t consumed = 1;
    char32_t codePoint = unit;
    // Outside UTF-16 a valid pair is merged and consumed together, so the caller moves on by 2.
    if (isHighSurrogate(unit) && index + 1 < units.size() && isLowSurrogate(units[index + 1])) {
        codePoint = 0x10000 + ((unit - 0xD800) << 10) + (units[index + 1] - 0xDC00);
        consumed = 2;
    } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
        representable = false; // an unpaired surrogate has no form outside UTF-16
        return 1;
    }
    if (encoding == kCFStringEncodingUTF8) {
        appendUTF8(out, codePoint);
        return consumed;
    }
    if (isUTF32Family(encoding)) {
        bool bigEndian =
            encoding == kCFStringEncodingUTF32BE || (encoding == kCFStringEncodingUTF32 && kHostIsBigEndian);
        // Writes all four bytes of the code point, most significant byte first when big-endian.
        for (int k = 0; k < 4; ++k) {
            int shift = bigEndian ? 24 - 8 * k : 8 * k;
            out += char(codePoint >> shift & 0xFF);
        }
        return consumed;
    }
    UInt8 byte = 0;
    // ASCII accepts only values below 0x80; the comma expression stores the byte and then yields
    // true. The other single-byte encodings go through the reverse search in unicodeToSingleByte.
    if (encoding == kCFStringEncodingASCII ? codePoint < 0x80 && (byte = UInt8(codePoint), true)
                                           : unicodeToSingleByte(codePoint, encoding, byte)) {
        out += char(byte);
        return consumed;
    }
    // Still reports the units consumed, so the caller skips the whole character it could not
    // write, both units of a pair included.
    representable = false;
    return consumed;
}

// Only the plain UTF-16 and UTF-32 encodings get a mark, and it is in host order, the order
// encodeOne uses for their text. UTF-8, the BE and LE variants and the single-byte encodings get
// an empty string.
std::string byteOrderMark(CFStringEncoding encoding) {
    std::string mark;
    if (encoding == kCFStringEncodingUTF16)
        appendUnit16(mark, 0xFEFF, kHostIsBigEndian);
    if (encoding == kCFStringEncodingUTF32) {
        bool representable = true;
        // encodeOne writes the UTF-32 mark, so it comes out in the same byte order as the text
        // that follows it.
        encodeOne(u"\uFEFF", 0, encoding, mark, representable);
    }
    return mark;
}

} // namespace cf::encoding
