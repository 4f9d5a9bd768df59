// AECFStringCoercion.cpp - 'cfst' descriptors (the value of a CFStringRef of this process) to text.
#include "appleevents/AECoercion.h"

#include <CoreFoundation/CFString.h>

#include <cstring>

namespace ae {

OSErr coerceCFStringToText(DescType, ByteView data, DescType to, Bytes& out) {
    // The descriptor holds the reference itself, not a retain; it is valid while its creator keeps it.
    CFStringRef string = nullptr;
    if (data.size() != sizeof string)
        return errAECoercionFail;
    std::memcpy(&string, data.data(), sizeof string);
    if (!string || CFGetTypeID(string) != CFStringGetTypeID())
        return errAECoercionFail;
    CFIndex length = CFStringGetLength(string);
    std::vector<UniChar> units(static_cast<std::size_t>(length));
    if (length > 0)
        CFStringGetCharacters(string, CFRangeMake(0, length), units.data());
    ByteView utf16(reinterpret_cast<const std::uint8_t*>(units.data()), units.size() * sizeof(UniChar));
    if (to == typeUnicodeText) {
        // Kept as they are, a leading U+FEFF included, since it is a character of the string.
        out.assign(utf16.begin(), utf16.end());
        return noErr;
    }
    return coerceTextToText(typeUnicodeText, utf16, to, out);
}

} // namespace ae
