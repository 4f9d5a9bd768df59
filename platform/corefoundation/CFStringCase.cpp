// CFStringCase.cpp - case mapping and trimming of strings, using the C library's Unicode tables (C.UTF-8).
#include "corefoundation/CFStringCase.h"

#include "corefoundation/CFStringEncoding.h"
#include "corefoundation/CFStringObject.h"

#include <clocale>
#include <cwctype>
#include <locale.h>
#include <wctype.h>

namespace cf {
namespace {

// The locale whose character tables cover Unicode; NULL when the system lacks it (ASCII rules then).
locale_t unicodeLocale() {
    // Supplies case mapping, case folding, capitalization and trimming for mutable CFStrings,
    // working on their UTF-16 units through mutableUnits(). Character tests and mappings use the
    // C.UTF-8 locale's wide-character tables when newlocale can build it, and ASCII rules
    // otherwise; the locale is built once and kept for the process. Every case change goes through
    // mapCodePoints, which joins surrogate pairs and keeps a mapping only when its UTF-16 width is
    // unchanged, so string length and indices stay fixed. The locale argument of the public calls
    // is ignored.
    static locale_t locale = [] {
        locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
        // Some systems spell this locale C.utf8, so both names are tried.
        if (!made)
            made = newlocale(LC_CTYPE_MASK, "C.utf8", locale_t(nullptr));
        return made;
    }();
    return locale;
}

char32_t upper(char32_t c) {
    if (locale_t locale = unicodeLocale())
        return char32_t(towupper_l(wint_t(c), locale));
    return c >= U'a' && c <= U'z' ? c - 32 : c;
}

char32_t lower(char32_t c) {
    if (locale_t locale = unicodeLocale())
        return char32_t(towlower_l(wint_t(c), locale));
    return c >= U'A' && c <= U'Z' ? c + 32 : c;
}

bool isAlphanumeric(char32_t c) {
    if (locale_t locale = unicodeLocale())
        return iswalnum_l(wint_t(c), locale);
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
}

// Applies `map` to each code point, keeping a character whose mapping changes its UTF-16 length.
template <typename Map> void mapCodePoints(std::u16string& units, Map map) {
    for (size_t i = 0; i < units.size();) {
        char32_t c = units[i];
        size_t width = 1;
        if (encoding::isHighSurrogate(c) && i + 1 < units.size() && encoding::isLowSurrogate(units[i + 1])) {
            // A valid pair becomes one code point. For example, D83D DE00 gives 0x10000 + (0x3D <<
            // 10) + 0x200 = 0x1F600. An unpaired surrogate is passed to map as itself.
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            width = 2;
        }
        char32_t mapped = map(c, i);
        size_t mappedWidth = mapped >= 0x10000 ? 2 : 1;
        // A mapping that changes width or lands in the surrogate range is dropped and the
        // character kept, so i and the string length stay valid.
        if (mapped != c && mappedWidth == width && !(mapped >= 0xD800 && mapped <= 0xDFFF)) {
            std::u16string replacement;
            encoding::appendCodePoint(replacement, mapped);
            units.replace(i, width, replacement);
        }
        i += width;
    }
}

} // namespace

void foldCase(std::u16string& units) {
    // Uppercasing and then lowercasing can merge characters whose uppercase forms match, which
    // plain lowercasing would keep apart.
    mapCodePoints(units, [](char32_t c, size_t) { return lower(upper(c)); });
}

void toLowerCase(std::u16string& units) {
    mapCodePoints(units, [](char32_t c, size_t) { return lower(c); });
}

void toUpperCase(std::u16string& units) {
    mapCodePoints(units, [](char32_t c, size_t) { return upper(c); });
}

void capitalize(std::u16string& units) {
    bool wordStart = true;
    mapCodePoints(units, [&](char32_t c, size_t) {
        char32_t mapped = wordStart ? upper(c) : lower(c);
        // A word starts only after a character that is not alphanumeric and not an apostrophe, so
        // "o'neil's cat" becomes "O'neil's Cat".
        wordStart = !isAlphanumeric(c) && c != U'\'' && c != U'\u2019';
        return mapped;
    });
}

bool isWhitespace(char32_t c) {
    if (c == U' ' || c == U'\t' || c == U'\n' || c == U'\r' || c == U'\v' || c == U'\f' || c == 0x85 ||
        c == 0xA0 || c == 0x2028 || c == 0x2029)
        return true;
    // Besides the fixed list, anything the locale marks as a space counts, and so do U+200B,
    // U+3000 and U+2000 to U+200A.
    if (locale_t locale = unicodeLocale())
        return iswspace_l(wint_t(c), locale) || c == 0x200B || c == 0x3000 || (c >= 0x2000 && c <= 0x200A);
    return false;
}

} // namespace cf

extern "C" {

void CFStringLowercase(CFMutableStringRef theString, CFLocaleRef) {
    if (__CFString* str = cf::checkedMutableString(theString, "CFStringLowercase"))
        cf::toLowerCase(str->mutableUnits());
}

void CFStringUppercase(CFMutableStringRef theString, CFLocaleRef) {
    if (__CFString* str = cf::checkedMutableString(theString, "CFStringUppercase"))
        cf::toUpperCase(str->mutableUnits());
}

void CFStringCapitalize(CFMutableStringRef theString, CFLocaleRef) {
    if (__CFString* str = cf::checkedMutableString(theString, "CFStringCapitalize"))
        cf::capitalize(str->mutableUnits());
}

void CFStringTrim(CFMutableStringRef theString, CFStringRef trimString) {
    __CFString* str = cf::checkedMutableString(theString, "CFStringTrim");
    const __CFString* trim = cf::checkedString(trimString, "CFStringTrim");
    // An empty trim string would never advance the loops below, so it leaves the string unchanged.
    if (!str || !trim || trim->length() == 0)
        return;
    std::u16string piece = trim->units();
    std::u16string& units = str->mutableUnits();
    size_t start = 0;
    // Whole copies of trimString are removed repeatedly from each end. Trimming "ab" from
    // "ababxab" leaves "x".
    while (units.compare(start, piece.size(), piece) == 0 && start + piece.size() <= units.size())
        start += piece.size();
    size_t end = units.size();
    // end never falls below start plus the piece length, so the trimmed prefix and suffix cannot
    // overlap.
    while (end >= start + piece.size() && units.compare(end - piece.size(), piece.size(), piece) == 0)
        end -= piece.size();
    units = units.substr(start, end - start);
}

void CFStringTrimWhitespace(CFMutableStringRef theString) {
    __CFString* str = cf::checkedMutableString(theString, "CFStringTrimWhitespace");
    if (!str)
        return;
    std::u16string& units = str->mutableUnits();
    size_t start = 0, end = units.size();
    // Each UTF-16 unit is tested on its own, and inner spaces are kept, so "  a b\t" becomes "a
    // b".
    while (start < end && cf::isWhitespace(units[start]))
        ++start;
    while (end > start && cf::isWhitespace(units[end - 1]))
        --end;
    units = units.substr(start, end - start);
}

} // extern "C"
