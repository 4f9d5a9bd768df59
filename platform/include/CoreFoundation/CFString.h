/* CFString.h - immutable and mutable Unicode strings (UTF-16 code units) and their encodings.
 *
 * Ownership: a function whose name contains Create or Copy returns an object with a reference that
 * belongs to the caller, who gives it back with CFRelease. A Get function hands back a borrowed
 * object or pointer, valid as long as the string it came from (and unchanged, for a mutable string).
 * Invalid bytes in the given encoding make a Create function return NULL. */
#ifndef MACPLATFORM_CFSTRING_H
#define MACPLATFORM_CFSTRING_H

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFDictionary.h>
#include <stdarg.h>

MP_EXTERN_C_BEGIN

typedef UInt32 CFStringEncoding;

enum {
    kCFStringEncodingMacRoman = 0,
    kCFStringEncodingWindowsLatin1 = 0x0500,
    kCFStringEncodingISOLatin1 = 0x0201,
    kCFStringEncodingNextStepLatin = 0x0B01,
    kCFStringEncodingASCII = 0x0600,
    kCFStringEncodingUnicode = 0x0100,
    kCFStringEncodingUTF8 = 0x08000100,
    kCFStringEncodingNonLossyASCII = 0x0BFF,
    kCFStringEncodingUTF16 = 0x0100,
    kCFStringEncodingUTF16BE = 0x10000100,
    kCFStringEncodingUTF16LE = 0x14000100,
    kCFStringEncodingUTF32 = 0x0c000100,
    kCFStringEncodingUTF32BE = 0x18000100,
    kCFStringEncodingUTF32LE = 0x1c000100
};
#define kCFStringEncodingInvalidId (0xffffffffU)

typedef CFOptionFlags CFStringCompareFlags;
enum {
    kCFCompareCaseInsensitive = 1,
    kCFCompareBackwards = 4,
    kCFCompareAnchored = 8,
    kCFCompareNonliteral = 16,
    kCFCompareLocalized = 32,
    kCFCompareNumerically = 64,
    kCFCompareDiacriticInsensitive = 128,
    kCFCompareWidthInsensitive = 256,
    kCFCompareForcedOrdering = 512
};

/* Locales are accepted for the signatures' sake and ignored. */
typedef const struct __CFLocale* CFLocaleRef;

/* A string constant: interned, never freed, the same object for the same literal. */
#define CFSTR(cStr) __CFStringMakeConstantString("" cStr "")
MP_EXPORT CFStringRef __CFStringMakeConstantString(const char* cStr);

MP_EXPORT CFTypeID CFStringGetTypeID(void);

/* Creation. */
MP_EXPORT CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char* cStr,
                                                CFStringEncoding encoding);
MP_EXPORT CFStringRef CFStringCreateWithCStringNoCopy(CFAllocatorRef alloc, const char* cStr,
                                                      CFStringEncoding encoding,
                                                      CFAllocatorRef contentsDeallocator);
MP_EXPORT CFStringRef CFStringCreateWithPascalString(CFAllocatorRef alloc, ConstStr255Param pStr,
                                                     CFStringEncoding encoding);
MP_EXPORT CFStringRef CFStringCreateWithCharacters(CFAllocatorRef alloc, const UniChar* chars,
                                                   CFIndex numChars);
MP_EXPORT CFStringRef CFStringCreateWithCharactersNoCopy(CFAllocatorRef alloc, const UniChar* chars,
                                                         CFIndex numChars,
                                                         CFAllocatorRef contentsDeallocator);
/* kCFStringEncodingUTF16 (= Unicode) and UTF32 data may start with a byte-order mark, which picks the
 * byte order and is dropped; without one, host order is assumed. The BE/LE encodings keep a leading
 * U+FEFF as a character. With isExternalRepresentation a UTF-8 byte-order mark is dropped too. */
MP_EXPORT CFStringRef CFStringCreateWithBytes(CFAllocatorRef alloc, const UInt8* bytes, CFIndex numBytes,
                                              CFStringEncoding encoding, Boolean isExternalRepresentation);
MP_EXPORT CFStringRef CFStringCreateFromExternalRepresentation(CFAllocatorRef alloc, CFDataRef data,
                                                               CFStringEncoding encoding);
/* The bytes of the string in the encoding; UTF-16 and UTF-32 get a byte-order mark. Characters that the
 * encoding lacks become lossByte, or make the call fail (NULL) when lossByte is 0. */
MP_EXPORT CFDataRef CFStringCreateExternalRepresentation(CFAllocatorRef alloc, CFStringRef theString,
                                                         CFStringEncoding encoding, UInt8 lossByte);
MP_EXPORT CFStringRef CFStringCreateWithSubstring(CFAllocatorRef alloc, CFStringRef str, CFRange range);
MP_EXPORT CFStringRef CFStringCreateCopy(CFAllocatorRef alloc, CFStringRef theString);
/* printf conversions plus %@, which prints a CF object's description (a string prints itself). */
MP_EXPORT CFStringRef CFStringCreateWithFormat(CFAllocatorRef alloc, CFDictionaryRef formatOptions,
                                               CFStringRef format, ...);
MP_EXPORT CFStringRef CFStringCreateWithFormatAndArguments(CFAllocatorRef alloc,
                                                           CFDictionaryRef formatOptions, CFStringRef format,
                                                           va_list arguments);
MP_EXPORT CFStringRef CFStringCreateWithFileSystemRepresentation(CFAllocatorRef alloc, const char* buffer);
MP_EXPORT CFMutableStringRef CFStringCreateMutable(CFAllocatorRef alloc, CFIndex maxLength);
MP_EXPORT CFMutableStringRef CFStringCreateMutableCopy(CFAllocatorRef alloc, CFIndex maxLength,
                                                       CFStringRef theString);

/* Access. Indexes and ranges outside the string are logged and give 0 / nothing. */
MP_EXPORT CFIndex CFStringGetLength(CFStringRef theString);
MP_EXPORT UniChar CFStringGetCharacterAtIndex(CFStringRef theString, CFIndex idx);
MP_EXPORT void CFStringGetCharacters(CFStringRef theString, CFRange range, UniChar* buffer);
/* Direct access where the storage allows it, else NULL: strings made from ASCII bytes keep an 8-bit
 * form (C string pointer available), others keep UTF-16 (characters pointer available). */
MP_EXPORT const UniChar* CFStringGetCharactersPtr(CFStringRef theString);
MP_EXPORT const char* CFStringGetCStringPtr(CFStringRef theString, CFStringEncoding encoding);
/* False when the buffer is too small or a character cannot be encoded. */
MP_EXPORT Boolean CFStringGetCString(CFStringRef theString, char* buffer, CFIndex bufferSize,
                                     CFStringEncoding encoding);
MP_EXPORT Boolean CFStringGetPascalString(CFStringRef theString, StringPtr buffer, CFIndex bufferSize,
                                          CFStringEncoding encoding);
/* Converts characters of the range until the buffer is full; returns the number of characters
 * converted. A NULL buffer measures. */
MP_EXPORT CFIndex CFStringGetBytes(CFStringRef theString, CFRange range, CFStringEncoding encoding,
                                   UInt8 lossByte, Boolean isExternalRepresentation, UInt8* buffer,
                                   CFIndex maxBufLen, CFIndex* usedBufLen);
MP_EXPORT CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding);
MP_EXPORT CFIndex CFStringGetMaximumSizeOfFileSystemRepresentation(CFStringRef string);
MP_EXPORT Boolean CFStringGetFileSystemRepresentation(CFStringRef string, char* buffer, CFIndex maxBufLen);
MP_EXPORT SInt32 CFStringGetIntValue(CFStringRef str);
MP_EXPORT double CFStringGetDoubleValue(CFStringRef str);

/* Encodings. */
MP_EXPORT CFStringEncoding CFStringGetSystemEncoding(void);
MP_EXPORT CFStringEncoding CFStringGetFastestEncoding(CFStringRef theString);
MP_EXPORT Boolean CFStringIsEncodingAvailable(CFStringEncoding encoding);

/* Comparison and search (code-unit order; kCFCompareCaseInsensitive folds case). */
MP_EXPORT CFComparisonResult CFStringCompare(CFStringRef theString1, CFStringRef theString2,
                                             CFStringCompareFlags compareOptions);
MP_EXPORT CFComparisonResult CFStringCompareWithOptions(CFStringRef theString1, CFStringRef theString2,
                                                        CFRange rangeToCompare,
                                                        CFStringCompareFlags compareOptions);
MP_EXPORT Boolean CFStringHasPrefix(CFStringRef theString, CFStringRef prefix);
MP_EXPORT Boolean CFStringHasSuffix(CFStringRef theString, CFStringRef suffix);
/* {kCFNotFound, 0} when absent. */
MP_EXPORT CFRange CFStringFind(CFStringRef theString, CFStringRef stringToFind,
                               CFStringCompareFlags compareOptions);
MP_EXPORT Boolean CFStringFindWithOptions(CFStringRef theString, CFStringRef stringToFind,
                                          CFRange rangeToSearch, CFStringCompareFlags searchOptions,
                                          CFRange* result);
MP_EXPORT CFArrayRef CFStringCreateArrayBySeparatingStrings(CFAllocatorRef alloc, CFStringRef theString,
                                                            CFStringRef separatorString);
MP_EXPORT CFStringRef CFStringCreateByCombiningStrings(CFAllocatorRef alloc, CFArrayRef theArray,
                                                       CFStringRef separatorString);

/* Changes to a mutable string. Called on an immutable string they log and do nothing. */
MP_EXPORT void CFStringAppend(CFMutableStringRef theString, CFStringRef appendedString);
MP_EXPORT void CFStringAppendCharacters(CFMutableStringRef theString, const UniChar* chars, CFIndex numChars);
MP_EXPORT void CFStringAppendCString(CFMutableStringRef theString, const char* cStr,
                                     CFStringEncoding encoding);
MP_EXPORT void CFStringAppendFormat(CFMutableStringRef theString, CFDictionaryRef formatOptions,
                                    CFStringRef format, ...);
MP_EXPORT void CFStringAppendFormatAndArguments(CFMutableStringRef theString, CFDictionaryRef formatOptions,
                                                CFStringRef format, va_list arguments);
MP_EXPORT void CFStringInsert(CFMutableStringRef str, CFIndex idx, CFStringRef insertedStr);
MP_EXPORT void CFStringDelete(CFMutableStringRef theString, CFRange range);
MP_EXPORT void CFStringReplace(CFMutableStringRef theString, CFRange range, CFStringRef replacement);
MP_EXPORT void CFStringReplaceAll(CFMutableStringRef theString, CFStringRef replacement);
/* Returns the number of replacements. */
MP_EXPORT CFIndex CFStringFindAndReplace(CFMutableStringRef theString, CFStringRef stringToFind,
                                         CFStringRef replacementString, CFRange rangeToSearch,
                                         CFStringCompareFlags compareOptions);
MP_EXPORT void CFStringLowercase(CFMutableStringRef theString, CFLocaleRef locale);
MP_EXPORT void CFStringUppercase(CFMutableStringRef theString, CFLocaleRef locale);
MP_EXPORT void CFStringCapitalize(CFMutableStringRef theString, CFLocaleRef locale);
MP_EXPORT void CFStringTrim(CFMutableStringRef theString, CFStringRef trimString);
MP_EXPORT void CFStringTrimWhitespace(CFMutableStringRef theString);

MP_EXTERN_C_END

#endif
