// CFStringObject.h - the object behind CFStringRef: UTF-16 code units, or 8-bit storage for ASCII text
// (internal).
#pragma once

#include "corefoundation/CFRuntime.h"

#include <CoreFoundation/CFString.h>

#include <string>
#include <string_view>

struct __CFString final : cf::Object {
    // ASCII-only bytes keep the compact 8-bit form.
    __CFString(std::string ascii, bool isMutable)
        : m_ascii(std::move(ascii)), m_isAscii(true), m_mutable(isMutable) {}
    __CFString(std::u16string units, bool isMutable)
        : m_units(std::move(units)), m_isAscii(false), m_mutable(isMutable) {}

    CFTypeID typeID() const override { return cf::kStringTypeID; }
    bool equals(const cf::Object& other) const override;
    CFHashCode hash() const override;
    std::string describe() const override;

    CFIndex length() const { return m_isAscii ? CFIndex(m_ascii.size()) : CFIndex(m_units.size()); }
    UniChar at(CFIndex index) const { return m_isAscii ? UniChar(UInt8(m_ascii[index])) : m_units[index]; }
    bool isAscii() const { return m_isAscii; }
    bool isMutable() const { return m_mutable; }
    const std::string& asciiStorage() const { return m_ascii; }
    const std::u16string& unitStorage() const { return m_units; }

    // A copy of the code units in [location, location + count).
    std::u16string units(CFIndex location, CFIndex count) const;
    std::u16string units() const { return units(0, length()); }

    // Gives the mutable UTF-16 storage, converting 8-bit storage first.
    std::u16string& mutableUnits();

  private:
    std::string m_ascii;
    std::u16string m_units;
    bool m_isAscii;
    bool m_mutable;
};

namespace cf {

inline const __CFString* string(CFStringRef ref) {
    return static_cast<const __CFString*>(ref);
}

// The string object when `ref` is a string, else NULL after logging which function was misused.
const __CFString* checkedString(CFTypeRef ref, const char* function);
// The string when it is a mutable string, else NULL after logging.
__CFString* checkedMutableString(CFMutableStringRef ref, const char* function);
// True when the range lies inside [0, length]; logs otherwise.
bool checkRange(CFRange range, CFIndex length, const char* function);

CFStringRef makeString(std::u16string units, bool isMutable = false);

} // namespace cf
