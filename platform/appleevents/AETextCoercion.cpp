// AETextCoercion.cpp - the text descriptor types and the coercions between text, booleans and type codes.
//
// 'TEXT' holds the system encoding, which is UTF-8 here; 'utf8' is UTF-8; 'utxt' is UTF-16 in host order
// without a terminator; 'ut16' is UTF-16 led by a byte-order mark (big-endian when it has none).
#include "appleevents/AECoercion.h"

#include <cstring>

namespace ae {
namespace {

constexpr char32_t kByteOrderMark = 0xFEFF;

bool isSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

// Returns false on any malformed input, which can leave text partly filled; callers treat that as
// failure.
bool decodeUtf8(ByteView data, std::u32string& text) {
    text.clear();
    std::size_t i = 0;
    while (i < data.size()) {
        std::uint8_t lead = data[i];
        // The lead byte gives the sequence length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3 and
        // 11110xxx is 4. Any other lead, including a stray continuation byte, gives 0 and fails.
        std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xE  ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 0;
        if (length == 0 || i + length > data.size())
            return false;
        // Keeps only the lead's payload bits: for length 3 the mask is 0x7F >> 3 = 0x0F.
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            if ((data[i + k] & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (data[i + k] & 0x3F);
        }
        // Rejects overlong forms, values past U+10FFFF and surrogates: C0 80 decodes to 0, which
        // is below the 0x80 minimum for two bytes.
        static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < kSmallest[length] || c > 0x10FFFF || isSurrogate(c))
            return false;
        text.push_back(c);
        i += length;
    }
    return true;
}

void appendUtf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        // Example: U+00E9 gives 0xC0 | 3 = C3, then 0x80 | 0x29 = A9.
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// UTF-16 code units from `data` (an odd last byte is ignored), swapped when `swap`.
bool decodeUtf16(ByteView data, bool swap, bool dropByteOrderMark, std::u32string& text) {
    text.clear();
    std::size_t count = data.size() / 2;
    auto unit = [&](std::size_t i) {
        std::uint16_t u;
        std::memcpy(&u, data.data() + 2 * i, 2);
        // Units are read in host order, then byte-swapped when the data's order differs.
        return swap ? static_cast<std::uint16_t>((u >> 8) | (u << 8)) : u;
    };
    std::size_t i = 0;
    // Only a leading byte-order mark is dropped; one later in the text is kept as a character.
    if (dropByteOrderMark && count > 0 && unit(0) == kByteOrderMark)
        i = 1;
    for (; i < count; ++i) {
        char32_t c = unit(i);
        // A high surrogate followed by a low one forms one code point: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600. A surrogate outside such a pair fails.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
            ++i;
        } else if (isSurrogate(c)) {
            return false;
        }
        text.push_back(c);
    }
    return true;
}

// Writes units in host byte order. Example: 0x1F600 minus 0x10000 is 0xF600, which gives D83D and
// DE00.
void appendUtf16(char32_t c, Bytes& out) {
    auto put = [&out](std::uint16_t u) {
        std::uint8_t b[2];
        std::memcpy(b, &u, 2);
        out.insert(out.end(), b, b + 2);
    };
    if (c < 0x10000) {
        put(static_cast<std::uint16_t>(c));
    } else {
        c -= 0x10000;
        put(static_cast<std::uint16_t>(0xD800 + (c >> 10)));
        put(static_cast<std::uint16_t>(0xDC00 + (c & 0x3FF)));
    }
}

bool hostIsBigEndian() {
    const std::uint16_t probe = 1;
    std::uint8_t first;
    std::memcpy(&first, &probe, 1);
    // The value 1 has a zero first byte only on a big-endian host.
    return first == 0;
}

} // namespace

// typeChar is decoded as UTF-8, like typeUTF8Text; any non-text type fails.
bool decodeText(DescType type, ByteView data, std::u32string& text) {
    switch (type) {
    case typeChar:
    case typeUTF8Text:
        return decodeUtf8(data, text);
    case typeUnicodeText:
        return decodeUtf16(data, false, true, text);
    case typeUTF16ExternalRepresentation: {
        bool bigEndianData = true;
        // Only a leading FF FE marks little-endian data; FE FF or no mark means big-endian.
        if (data.size() >= 2 && data[0] == 0xFF && data[1] == 0xFE)
            bigEndianData = false;
        bool swap = bigEndianData != hostIsBigEndian();
        return decodeUtf16(data, swap, true, text);
    }
    default:
        return false;
    }
}

Bytes encodeText(DescType type, const std::u32string& text) {
    Bytes out;
    // Both UTF-16 types are written in host order. 'ut16' gets a leading mark in that order, so
    // decodeText reads it back correctly on any host. Every other type gets UTF-8.
    if (type == typeUnicodeText || type == typeUTF16ExternalRepresentation) {
        out.reserve(2 * text.size() + 2);
        if (type == typeUTF16ExternalRepresentation)
            appendUtf16(kByteOrderMark, out);
        for (char32_t c : text)
            appendUtf16(c, out);
        return out;
    }
    std::string utf8 = utf8FromText(text);
    out.assign(utf8.begin(), utf8.end());
    return out;
}

std::string utf8FromText(const std::u32string& text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text)
        appendUtf8(c, out);
    return out;
}

std::u32string textFromUtf8(const std::string& utf8) {
    std::u32string text;
    // Malformed input yields an empty string, the same as empty input.
    if (!decodeUtf8(ByteView(reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size()), text))
        text.clear();
    return text;
}

// Decoding to code points first lets any pair of text types convert through one path.
OSErr coerceTextToText(DescType from, ByteView data, DescType to, Bytes& out) {
    std::u32string text;
    if (!decodeText(from, data, text))
        return errAECoercionFail;
    out = encodeText(to, text);
    return noErr;
}

namespace {

// 'bool' holds one byte, zero for false; 'true' and 'fals' say it by their type alone.
bool readBoolean(DescType from, ByteView data, bool& value) {
    if (from == typeTrue || from == typeFalse) {
        value = from == typeTrue;
        return true;
    }
    if (data.size() != 1)
        return false;
    value = data[0] != 0;
    return true;
}

} // namespace

// The target type is ignored: the result is always one byte, 1 or 0.
OSErr coerceBooleanToBoolean(DescType from, ByteView data, DescType, Bytes& out) {
    bool value = false;
    if (!readBoolean(from, data, value))
        return errAECoercionFail;
    out.assign(1, value ? 1 : 0);
    return noErr;
}

OSErr coerceBooleanToText(DescType from, ByteView data, DescType to, Bytes& out) {
    bool value = false;
    if (!readBoolean(from, data, value))
        return errAECoercionFail;
    out = encodeText(to, value ? U"true" : U"false");
    return noErr;
}

// Only ASCII letters are lowercased, so TRUE and True are accepted, while surrounding spaces make
// the coercion fail.
OSErr coerceTextToBoolean(DescType from, ByteView data, DescType, Bytes& out) {
    std::u32string text;
    if (!decodeText(from, data, text))
        return errAECoercionFail;
    for (char32_t& c : text)
        if (c >= 'A' && c <= 'Z')
            c += 'a' - 'A';
    if (text != U"true" && text != U"false")
        return errAECoercionFail;
    out.assign(1, text == U"true" ? 1 : 0);
    return noErr;
}

OSErr coerceFourCharCodeToText(DescType, ByteView data, DescType to, Bytes& out) {
    if (data.size() != sizeof(FourCharCode))
        return errAECoercionFail;
    FourCharCode code;
    // The code is read in host byte order, so the shifts below see its numeric value. Example:
    // 0x41424344 gives ABCD; a byte above 0x7F becomes U+0080 to U+00FF.
    std::memcpy(&code, data.data(), sizeof code);
    // The characters are the code's bytes from the most significant down, read as Latin-1.
    std::u32string text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text.push_back(static_cast<char32_t>((code >> shift) & 0xFF));
    out = encodeText(to, text);
    return noErr;
}

} // namespace ae
