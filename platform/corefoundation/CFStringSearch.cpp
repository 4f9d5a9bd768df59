// CFStringSearch.cpp - comparing, searching, splitting and joining strings, and reading numbers from them.
#include "corefoundation/CFStringCase.h"
#include "corefoundation/CFStringObject.h"

#include <CoreFoundation/CFArray.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

using cf::checkedString;

namespace {

using Units = std::u16string;

bool isDigit(char16_t unit) {
    return unit >= u'0' && unit <= u'9';
}

// Compares two unit sequences; with `numerically` runs of ASCII digits compare by their value.
CFComparisonResult compareUnits(const Units& a, const Units& b, bool numerically) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // Digit runs compare by numeric value. Leading zeros are skipped but at least one digit is
        // kept, a longer significant run is larger, and runs of equal length compare digit by
        // digit. "file9" is less than "file10" because 1 < 2 digits, and "007" equals "7", so
        // comparing carries on after it.
        if (numerically && isDigit(a[i]) && isDigit(b[j])) {
            size_t endA = i, endB = j;
            while (endA < a.size() && isDigit(a[endA]))
                ++endA;
            while (endB < b.size() && isDigit(b[endB]))
                ++endB;
            size_t startA = i, startB = j;
            while (startA + 1 < endA && a[startA] == u'0')
                ++startA;
            while (startB + 1 < endB && b[startB] == u'0')
                ++startB;
            size_t lengthA = endA - startA, lengthB = endB - startB;
            if (lengthA != lengthB)
                return lengthA < lengthB ? kCFCompareLessThan : kCFCompareGreaterThan;
            for (size_t k = 0; k < lengthA; ++k)
                if (a[startA + k] != b[startB + k])
                    return a[startA + k] < b[startB + k] ? kCFCompareLessThan : kCFCompareGreaterThan;
            i = endA;
            j = endB;
            continue;
        }
        // Other units compare by their UTF-16 value, with no locale rules.
        if (a[i] != b[j])
            return a[i] < b[j] ? kCFCompareLessThan : kCFCompareGreaterThan;
        ++i;
        ++j;
    }
    // When one side is a prefix of the other, the shorter side sorts first.
    if (i < a.size())
        return kCFCompareGreaterThan;
    if (j < b.size())
        return kCFCompareLessThan;
    return kCFCompareEqualTo;
}

// Compares a[range] with the whole of b, unit by unit, without copying either.
CFComparisonResult compareInPlace(const __CFString& a, CFRange range, const __CFString& b) {
    // Compares only as many units as both sides have, then lets the lengths decide.
    CFIndex length = std::min(range.length, b.length());
    for (CFIndex k = 0; k < length; ++k) {
        UniChar left = a.at(range.location + k), right = b.at(k);
        if (left != right)
            return left < right ? kCFCompareLessThan : kCFCompareGreaterThan;
    }
    if (range.length == b.length())
        return kCFCompareEqualTo;
    return range.length < b.length() ? kCFCompareLessThan : kCFCompareGreaterThan;
}

// Copies the range and case-folds it when the comparison ignores case. foldCase keeps the length,
// so indexes into the result are indexes into the original.
Units prepared(const __CFString* str, CFRange range, CFStringCompareFlags options) {
    Units units = str->units(range.location, range.length);
    if (options & kCFCompareCaseInsensitive)
        cf::foldCase(units);
    return units;
}

// Finds `needle` in haystack[range]; returns the match's location or kCFNotFound.
CFIndex findUnits(const Units& haystack, const Units& needle, CFRange range, CFStringCompareFlags options) {
    CFIndex needleLength = CFIndex(needle.size());
    // An empty needle is never found, and neither is a needle longer than the range.
    if (needleLength == 0 || needleLength > range.length)
        return kCFNotFound;
    // `last` is the last start at which the needle still fits. For range (2, 10) and a needle of
    // length 3, first is 2 and last is 9.
    CFIndex first = range.location, last = range.location + range.length - needleLength;
    bool backwards = options & kCFCompareBackwards;
    bool anchored = options & kCFCompareAnchored;
    // Anchoring narrows the search to one start: the range's beginning going forwards, or its last
    // fitting position going backwards, which gives a suffix test.
    if (anchored) {
        if (backwards)
            first = last;
        else
            last = first;
    }
    auto matchesAt = [&](CFIndex at) { return haystack.compare(size_t(at), needle.size(), needle) == 0; };
    if (backwards) {
        // CFIndex is signed, so a loop counting down from `last` still stops when `first` is 0.
        for (CFIndex at = last; at >= first; --at)
            if (matchesAt(at))
                return at;
    } else {
        for (CFIndex at = first; at <= last; ++at)
            if (matchesAt(at))
                return at;
    }
    return kCFNotFound;
}

} // namespace

extern "C" {

CFComparisonResult CFStringCompareWithOptions(CFStringRef theString1, CFStringRef theString2,
                                              CFRange rangeToCompare, CFStringCompareFlags compareOptions) {
    const __CFString* a = checkedString(theString1, "CFStringCompare");
    const __CFString* b = checkedString(theString2, "CFStringCompare");
    // A non-string sorts before a string, and two non-strings compare equal.
    if (!a || !b)
        return a ? kCFCompareGreaterThan : (b ? kCFCompareLessThan : kCFCompareEqualTo);
    // A range outside the first string is logged and reported as less-than.
    if (!cf::checkRange(rangeToCompare, a->length(), "CFStringCompareWithOptions"))
        return kCFCompareLessThan;
    // A literal comparison reads both strings where they are: names are compared on every hot-key press.
    if (!(compareOptions & (kCFCompareCaseInsensitive | kCFCompareNumerically)))
        return compareInPlace(*a, rangeToCompare, *b);
    // The second string is always compared whole. Case-folded and numeric comparisons work on
    // copies.
    return compareUnits(prepared(a, rangeToCompare, compareOptions),
                        prepared(b, CFRangeMake(0, b->length()), compareOptions),
                        compareOptions & kCFCompareNumerically);
}

CFComparisonResult CFStringCompare(CFStringRef theString1, CFStringRef theString2,
                                   CFStringCompareFlags compareOptions) {
    return CFStringCompareWithOptions(theString1, theString2, CFRangeMake(0, CFStringGetLength(theString1)),
                                      compareOptions);
}

Boolean CFStringFindWithOptions(CFStringRef theString, CFStringRef stringToFind, CFRange rangeToSearch,
                                CFStringCompareFlags searchOptions, CFRange* result) {
    const __CFString* haystack = checkedString(theString, "CFStringFindWithOptions");
    const __CFString* needle = checkedString(stringToFind, "CFStringFindWithOptions");
    if (!haystack || !needle || !cf::checkRange(rangeToSearch, haystack->length(), "CFStringFindWithOptions"))
        return false;
    // The whole haystack is prepared so match positions index the original string; only findUnits
    // limits the search to rangeToSearch.
    Units haystackUnits = prepared(haystack, CFRangeMake(0, haystack->length()), searchOptions);
    Units needleUnits = prepared(needle, CFRangeMake(0, needle->length()), searchOptions);
    CFIndex at = findUnits(haystackUnits, needleUnits, rangeToSearch, searchOptions);
    if (at == kCFNotFound)
        return false;
    if (result)
        *result = CFRangeMake(at, CFIndex(needleUnits.size()));
    return true;
}

CFRange CFStringFind(CFStringRef theString, CFStringRef stringToFind, CFStringCompareFlags compareOptions) {
    CFRange result = CFRangeMake(kCFNotFound, 0);
    if (!CFStringFindWithOptions(theString, stringToFind, CFRangeMake(0, CFStringGetLength(theString)),
                                 compareOptions, &result))
        return CFRangeMake(kCFNotFound, 0);
    return result;
}

// Only a match starting at index 0 counts. An empty prefix returns false because findUnits rejects
// an empty needle.
Boolean CFStringHasPrefix(CFStringRef theString, CFStringRef prefix) {
    return CFStringFindWithOptions(theString, prefix, CFRangeMake(0, CFStringGetLength(theString)),
                                   kCFCompareAnchored, nullptr);
}

// Anchored and backwards together test only the last position at which the suffix fits.
Boolean CFStringHasSuffix(CFStringRef theString, CFStringRef suffix) {
    return CFStringFindWithOptions(theString, suffix, CFRangeMake(0, CFStringGetLength(theString)),
                                   kCFCompareAnchored | kCFCompareBackwards, nullptr);
}

CFIndex CFStringFindAndReplace(CFMutableStringRef theString, CFStringRef stringToFind,
                               CFStringRef replacementString, CFRange rangeToSearch,
                               CFStringCompareFlags compareOptions) {
    __CFString* str = cf::checkedMutableString(theString, "CFStringFindAndReplace");
    const __CFString* needle = checkedString(stringToFind, "CFStringFindAndReplace");
    const __CFString* replacement = checkedString(replacementString, "CFStringFindAndReplace");
    if (!str || !needle || !replacement ||
        !cf::checkRange(rangeToSearch, str->length(), "CFStringFindAndReplace"))
        return 0;
    // The folded copy is used only to find matches. The replacements go into the real storage at
    // the same indexes.
    Units folded = prepared(str, CFRangeMake(0, str->length()), compareOptions);
    Units needleUnits = prepared(needle, CFRangeMake(0, needle->length()), compareOptions);
    if (needleUnits.empty())
        return 0;
    // Collect the matches first (forwards, not overlapping), then replace from the end.
    std::vector<CFIndex> matches;
    CFRange remaining = rangeToSearch;
    // The backwards flag is dropped so the scan always runs left to right. Each search resumes
    // after the previous match, so matches never overlap: "aaaa" with "aa" matches at 0 and 2.
    CFStringCompareFlags forward = compareOptions & ~CFStringCompareFlags(kCFCompareBackwards);
    while (true) {
        CFIndex at = findUnits(folded, needleUnits, remaining, forward);
        if (at == kCFNotFound)
            break;
        matches.push_back(at);
        CFIndex next = at + CFIndex(needleUnits.size());
        remaining = CFRangeMake(next, rangeToSearch.location + rangeToSearch.length - next);
        // An anchored search replaces at most one match.
        if (forward & kCFCompareAnchored)
            break;
    }
    Units with = replacement->units();
    Units& units = str->mutableUnits();
    // Replacing from the last match back keeps the earlier indexes valid even when the replacement
    // has a different length.
    for (auto it = matches.rbegin(); it != matches.rend(); ++it)
        units.replace(size_t(*it), needleUnits.size(), with);
    return CFIndex(matches.size());
}

CFArrayRef CFStringCreateArrayBySeparatingStrings(CFAllocatorRef alloc, CFStringRef theString,
                                                  CFStringRef separatorString) {
    const __CFString* str = checkedString(theString, "CFStringCreateArrayBySeparatingStrings");
    const __CFString* separator = checkedString(separatorString, "CFStringCreateArrayBySeparatingStrings");
    if (!str || !separator)
        return nullptr;
    // Each part is released after the mutable array retains it. The caller receives an immutable
    // copy.
    CFMutableArrayRef parts = CFArrayCreateMutable(alloc, 0, &kCFTypeArrayCallBacks);
    Units units = str->units();
    Units separatorUnits = separator->units();
    size_t start = 0;
    while (true) {
        // An empty separator gives the whole string as the only element. Adjacent separators give
        // empty parts, so "a,,b" split on "," gives "a", "", "b", and an empty string gives one
        // empty element.
        size_t at = separatorUnits.empty() ? Units::npos : units.find(separatorUnits, start);
        size_t end = at == Units::npos ? units.size() : at;
        CFStringRef part = cf::makeString(units.substr(start, end - start));
        CFArrayAppendValue(parts, part);
        CFRelease(part);
        if (at == Units::npos)
            break;
        start = at + separatorUnits.size();
    }
    CFArrayRef result = CFArrayCreateCopy(alloc, parts);
    CFRelease(parts);
    return result;
}

CFStringRef CFStringCreateByCombiningStrings(CFAllocatorRef, CFArrayRef theArray,
                                             CFStringRef separatorString) {
    const __CFString* separator = checkedString(separatorString, "CFStringCreateByCombiningStrings");
    if (!theArray || !separator)
        return nullptr;
    Units combined;
    Units separatorUnits = separator->units();
    for (CFIndex i = 0, n = CFArrayGetCount(theArray); i < n; ++i) {
        // One element that is not a string makes the whole call return NULL.
        const __CFString* part =
            checkedString(CFArrayGetValueAtIndex(theArray, i), "CFStringCreateByCombiningStrings");
        if (!part)
            return nullptr;
        if (i > 0)
            combined += separatorUnits;
        combined += part->units();
    }
    return cf::makeString(std::move(combined));
}

SInt32 CFStringGetIntValue(CFStringRef str) {
    const __CFString* string = checkedString(str, "CFStringGetIntValue");
    if (!string)
        return 0;
    Units units = string->units();
    size_t i = 0;
    // Skips leading spaces, tabs, CR and LF, accepts one sign, then reads digits up to the first
    // non-digit. For example, "  -42x" gives -42, and a string with no digits gives 0.
    while (i < units.size() &&
           (units[i] == u' ' || units[i] == u'\t' || units[i] == u'\n' || units[i] == u'\r'))
        ++i;
    bool negative = false;
    if (i < units.size() && (units[i] == u'-' || units[i] == u'+'))
        negative = units[i++] == u'-';
    long long value = 0;
    for (; i < units.size() && isDigit(units[i]); ++i) {
        value = value * 10 + (units[i] - u'0');
        // The value is checked after every digit, so the long long cannot overflow, and the result
        // saturates at INT_MIN or INT_MAX.
        if (value > INT_MAX)
            return negative ? INT_MIN : INT_MAX;
    }
    return SInt32(negative ? -value : value);
}

double CFStringGetDoubleValue(CFStringRef str) {
    const __CFString* string = checkedString(str, "CFStringGetDoubleValue");
    if (!string)
        return 0;
    std::string text;
    // Each non-ASCII unit becomes '\x01', which strtod cannot read, so parsing stops there. For
    // example, "3.5€" gives 3.5.
    for (char16_t unit : string->units())
        text += unit < 0x80 ? char(unit) : '\x01';
    // strtod reads the longest valid number prefix and gives 0 when there is none.
    return std::strtod(text.c_str(), nullptr);
}

} // extern "C"
