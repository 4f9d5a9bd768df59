// CFString.cpp - creating, reading and changing strings; constant (CFSTR) strings.
#include "corefoundation/CFInternal.h"
#include "corefoundation/CFStringEncoding.h"
#include "corefoundation/CFStringObject.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

using cf::encoding::decode;

// Implements CFString creation, reading, encoding and editing on top of __CFString, which stores
// text either as compact 8-bit ASCII bytes or as UTF-16 code units. Byte input goes through
// createFromBytes, which keeps plain ASCII as bytes for UTF-8 and ASCII-compatible single-byte
// encodings. UTF-16 input goes through makeString, which compacts immutable all-ASCII text.
// Readers use length(), at() and units(), which hide the storage form, and output encoding goes
// through encodeUnits. Mutators validate with checkedMutableString and checkRange, then edit
// through mutableUnits(), which moves ASCII storage to UTF-16 once; constant strings are cached by
// content under a mutex and made immortal.
bool __CFString::equals(const cf::Object& other) const {
    const auto& that = static_cast<const __CFString&>(other);
    // Two ASCII-stored strings compare their bytes directly. Any other mix goes unit by unit
    // through at(), so "abc" stored either way still compares equal.
    if (m_isAscii && that.m_isAscii)
        return m_ascii == that.m_ascii;
    if (length() != that.length())
        return false;
    for (CFIndex i = 0; i < length(); ++i)
        if (at(i) != that.at(i))
            return false;
    return true;
}

CFHashCode __CFString::hash() const {
    // FNV-1a over the code units, so both storage forms of equal text hash alike.
    CFHashCode hash = 1469598103934665603ull;
    // For the empty string the loop never runs, and the result is the FNV offset basis itself.
    for (CFIndex i = 0, n = length(); i < n; ++i) {
        hash ^= at(i);
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string __CFString::describe() const {
    // ASCII storage is already valid UTF-8, so it is returned without conversion.
    return m_isAscii ? m_ascii : cf::encoding::toUTF8(m_units);
}

std::u16string __CFString::units(CFIndex location, CFIndex count) const {
    // location and count are not checked here; the public callers in this file validate them with
    // checkRange first. ASCII bytes are widened one byte to one code unit.
    if (!m_isAscii)
        return m_units.substr(size_t(location), size_t(count));
    return std::u16string(m_ascii.begin() + location, m_ascii.begin() + location + count);
}

std::u16string& __CFString::mutableUnits() {
    // The conversion happens once: afterwards m_isAscii stays false, later edits work on m_units
    // directly, and the byte buffer's memory is given back.
    if (m_isAscii) {
        m_units.assign(m_ascii.begin(), m_ascii.end());
        m_ascii.clear();
        m_ascii.shrink_to_fit();
        m_isAscii = false;
    }
    return m_units;
}

namespace cf {

const __CFString* checkedString(CFTypeRef ref, const char* function) {
    // The type is checked by ID before the static_cast, so a reference of another type is rejected
    // with a message instead of being misread.
    if (isType(ref, kStringTypeID))
        return static_cast<const __CFString*>(ref);
    std::fprintf(stderr, "%s: %s is not a string\n", function, ref ? "argument" : "NULL argument");
    return nullptr;
}

__CFString* checkedMutableString(CFMutableStringRef ref, const char* function) {
    const __CFString* str = checkedString(ref, function);
    // An immutable string is refused here, so the const_cast below only ever hands out strings
    // created as mutable.
    if (str && !str->isMutable()) {
        std::fprintf(stderr, "%s: the string is immutable\n", function);
        return nullptr;
    }
    return const_cast<__CFString*>(str);
}

bool checkRange(CFRange range, CFIndex length, const char* function) {
    // The test uses length - location, so location + length is never computed and cannot overflow.
    // For length 5, {2, 3} passes and {3, 3} fails. A zero-length range at location == length is
    // accepted, which lets CFStringInsert append.
    if (range.location >= 0 && range.length >= 0 && range.location <= length &&
        range.length <= length - range.location)
        return true;
    std::fprintf(stderr, "%s: range {%ld, %ld} outside length %ld\n", function, range.location, range.length,
                 length);
    return false;
}

CFStringRef makeString(std::u16string units, bool isMutable) {
    // Immutable ASCII text keeps the compact form, as strings made from bytes do: it is read back as
    // UTF-8 (file and port names) far more often than as UTF-16.
    if (!isMutable && std::all_of(units.begin(), units.end(), [](char16_t unit) { return unit < 0x80; }))
        return new __CFString(std::string(units.begin(), units.end()), false);
    return new __CFString(std::move(units), isMutable);
}

namespace {

bool isAsciiOnly(std::string_view bytes) {
    for (char c : bytes)
        if (UInt8(c) >= 0x80)
            return false;
    return true;
}

// A new immutable string from bytes, keeping 8-bit storage when they are plain ASCII.
CFStringRef createFromBytes(std::string_view bytes, CFStringEncoding encoding, bool external) {
    // The byte fast path applies only to UTF-8 and to single-byte encodings whose lower half is
    // ASCII, where ASCII bytes mean the same characters. Other encodings, such as UTF-16, always
    // go through decode.
    if (encoding::isAsciiCompatibleSingleByte(encoding) || encoding == kCFStringEncodingUTF8) {
        bool hasUTF8Mark = encoding == kCFStringEncodingUTF8 && external && bytes.starts_with("\xEF\xBB\xBF");
        if (!hasUTF8Mark && isAsciiOnly(bytes))
            return new __CFString(std::string(bytes), false);
    }
    // An unsupported encoding and bytes that decode rejects both yield NULL, so every creator
    // built on this function can return NULL for bad input.
    if (!encoding::isSupported(encoding)) {
        std::fprintf(stderr, "CFString: unsupported encoding 0x%x\n", unsigned(encoding));
        return nullptr;
    }
    std::optional<std::u16string> units = decode(bytes, encoding, external);
    if (!units)
        return nullptr;
    return new __CFString(std::move(*units), false);
}

// Encodes units[range] into `out`, stopping before `maxBytes` would be exceeded. Returns the number of
// code units converted; stops early at an unrepresentable character when lossByte is 0.
CFIndex encodeUnits(std::u16string_view units, CFStringEncoding encoding, UInt8 lossByte, size_t maxBytes,
                    std::string& out) {
    size_t i = 0;
    std::string piece;
    while (i < units.size()) {
        piece.clear();
        bool representable = true;
        size_t consumed = encoding::encodeOne(units, i, encoding, piece, representable);
        if (!representable) {
            if (lossByte == 0)
                break;
            // With a nonzero lossByte, the unrepresentable character becomes that single byte and
            // counts as converted.
            piece.assign(1, char(lossByte));
        }
        // The size check runs before appending, so a character that does not fit is left out
        // whole. For example, in UTF-8 with maxBytes 2, "a" followed by a two-byte character stops
        // after "a" and returns 1.
        if (out.size() + piece.size() > maxBytes)
            break;
        out += piece;
        i += consumed;
    }
    return CFIndex(i);
}

std::mutex& constantsMutex() {
    // A function-local static is built on first use, so the mutex exists before any caller reaches
    // it, whatever the order of static initialization.
    static std::mutex mutex;
    return mutex;
}

} // namespace

} // namespace cf

using cf::checkedMutableString;
using cf::checkedString;
using cf::checkRange;

extern "C" {

CFTypeID CFStringGetTypeID(void) {
    return cf::kStringTypeID;
}

CFStringRef __CFStringMakeConstantString(const char* cStr) {
    if (!cStr)
        return nullptr;
    // The lock covers both the lookup and the insert, so two threads asking for the same text
    // receive the same object.
    std::lock_guard lock(cf::constantsMutex());
    // Never destroyed: constant strings live until the process ends.
    static auto* constants = new std::unordered_map<std::string, CFStringRef>;
    // Lookup is by text content, not by pointer, so identical literals from different places share
    // one string.
    auto found = constants->find(cStr);
    if (found != constants->end())
        return found->second;
    // Text that fails as UTF-8 is retried as MacRoman.
    CFStringRef created = cf::createFromBytes(cStr, kCFStringEncodingUTF8, false);
    if (!created)
        created = cf::createFromBytes(cStr, kCFStringEncodingMacRoman, false);
    // Once immortal, CFRetain and CFRelease do nothing to the constant, so it stays valid as long
    // as the map holds it.
    const_cast<__CFString*>(cf::string(created))->makeImmortal();
    constants->emplace(cStr, created);
    return created;
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* cStr, CFStringEncoding encoding) {
    if (!cStr)
        return nullptr;
    return cf::createFromBytes(cStr, encoding, false);
}

CFStringRef CFStringCreateWithCStringNoCopy(CFAllocatorRef alloc, const char* cStr, CFStringEncoding encoding,
                                            CFAllocatorRef contentsDeallocator) {
    CFStringRef result = CFStringCreateWithCString(alloc, cStr, encoding);
    // The bytes have already been copied into the new string, so the caller's buffer is passed to
    // std::free unless the deallocator is kCFAllocatorNull.
    if (cStr && contentsDeallocator != kCFAllocatorNull)
        std::free(const_cast<char*>(cStr));
    return result;
}

CFStringRef CFStringCreateWithPascalString(CFAllocatorRef, ConstStr255Param pStr, CFStringEncoding encoding) {
    if (!pStr)
        return nullptr;
    // A Pascal string's first byte is its length, so the text is the next pStr[0] bytes, 255 at
    // most.
    return cf::createFromBytes(std::string_view(reinterpret_cast<const char*>(pStr + 1), pStr[0]), encoding,
                               false);
}

CFStringRef CFStringCreateWithCharacters(CFAllocatorRef, const UniChar* chars, CFIndex numChars) {
    // A NULL pointer is accepted only with a count of 0, which gives an empty string.
    if (numChars < 0 || (!chars && numChars > 0))
        return nullptr;
    return cf::makeString(std::u16string(reinterpret_cast<const char16_t*>(chars), size_t(numChars)));
}

CFStringRef CFStringCreateWithCharactersNoCopy(CFAllocatorRef alloc, const UniChar* chars, CFIndex numChars,
                                               CFAllocatorRef contentsDeallocator) {
    CFStringRef result = CFStringCreateWithCharacters(alloc, chars, numChars);
    if (chars && contentsDeallocator != kCFAllocatorNull)
        std::free(const_cast<UniChar*>(chars));
    return result;
}

CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const UInt8* bytes, CFIndex numBytes,
                                    CFStringEncoding encoding, Boolean isExternalRepresentation) {
    if (numBytes < 0 || (!bytes && numBytes > 0))
        return nullptr;
    // bytes may be NULL only when numBytes is 0; the view is then empty rather than built from the
    // null pointer.
    std::string_view view(reinterpret_cast<const char*>(bytes), bytes ? size_t(numBytes) : 0);
    return cf::createFromBytes(view, encoding, isExternalRepresentation);
}

CFStringRef CFStringCreateFromExternalRepresentation(CFAllocatorRef alloc, CFDataRef data,
                                                     CFStringEncoding encoding) {
    if (!data)
        return nullptr;
    // Data is passed with isExternalRepresentation set, the flag that createFromBytes and decode
    // use for byte order mark handling.
    return CFStringCreateWithBytes(alloc, CFDataGetBytePtr(data), CFDataGetLength(data), encoding, true);
}

CFDataRef CFStringCreateExternalRepresentation(CFAllocatorRef alloc, CFStringRef theString,
                                               CFStringEncoding encoding, UInt8 lossByte) {
    const __CFString* str = checkedString(theString, "CFStringCreateExternalRepresentation");
    if (!str || !cf::encoding::isSupported(encoding))
        return nullptr;
    std::u16string units = str->units();
    // The output starts with the encoding's byte order mark, and SIZE_MAX removes the size limit.
    std::string bytes = cf::encoding::byteOrderMark(encoding);
    CFIndex converted = cf::encodeUnits(units, encoding, lossByte, SIZE_MAX, bytes);
    // Fewer converted units than the string holds means lossByte was 0 and a character was
    // unrepresentable; no partial data is returned then.
    if (size_t(converted) != units.size())
        return nullptr;
    return CFDataCreate(alloc, reinterpret_cast<const UInt8*>(bytes.data()), CFIndex(bytes.size()));
}

CFStringRef CFStringCreateWithSubstring(CFAllocatorRef, CFStringRef str, CFRange range) {
    const __CFString* source = checkedString(str, "CFStringCreateWithSubstring");
    if (!source || !checkRange(range, source->length(), "CFStringCreateWithSubstring"))
        return nullptr;
    // An ASCII source is sliced as bytes without widening. Other sources go through makeString,
    // which still compacts a slice that is all ASCII.
    if (source->isAscii())
        return new __CFString(source->asciiStorage().substr(size_t(range.location), size_t(range.length)),
                              false);
    return cf::makeString(source->units(range.location, range.length));
}

CFStringRef CFStringCreateCopy(CFAllocatorRef, CFStringRef theString) {
    const __CFString* source = checkedString(theString, "CFStringCreateCopy");
    if (!source)
        return nullptr;
    // An immutable source cannot change, so the copy is the same object with one more retain; only
    // a mutable source is duplicated.
    if (!source->isMutable())
        return static_cast<CFStringRef>(CFRetain(theString));
    if (source->isAscii())
        return new __CFString(source->asciiStorage(), false);
    return cf::makeString(source->unitStorage());
}

CFStringRef CFStringCreateWithFileSystemRepresentation(CFAllocatorRef, const char* buffer) {
    if (!buffer)
        return nullptr;
    return cf::createFromBytes(buffer, kCFStringEncodingUTF8, false);
}

// The capacity argument is ignored; the string starts empty in UTF-16 form and grows as needed.
CFMutableStringRef CFStringCreateMutable(CFAllocatorRef, CFIndex) {
    return new __CFString(std::u16string(), true);
}

CFMutableStringRef CFStringCreateMutableCopy(CFAllocatorRef, CFIndex, CFStringRef theString) {
    const __CFString* source = checkedString(theString, "CFStringCreateMutableCopy");
    if (!source)
        return nullptr;
    // units() returns a fresh copy, so later edits to the new string never touch the source.
    return new __CFString(source->units(), true);
}

CFIndex CFStringGetLength(CFStringRef theString) {
    const __CFString* str = checkedString(theString, "CFStringGetLength");
    return str ? str->length() : 0;
}

UniChar CFStringGetCharacterAtIndex(CFStringRef theString, CFIndex idx) {
    const __CFString* str = checkedString(theString, "CFStringGetCharacterAtIndex");
    // The range {idx, 1} accepts only 0 <= idx < length. A rejected string or index yields 0.
    if (!str || !checkRange(CFRangeMake(idx, 1), str->length(), "CFStringGetCharacterAtIndex"))
        return 0;
    return str->at(idx);
}

void CFStringGetCharacters(CFStringRef theString, CFRange range, UniChar* buffer) {
    const __CFString* str = checkedString(theString, "CFStringGetCharacters");
    // The buffer must hold range.length units, and nothing is written when any check fails.
    if (!str || !buffer || !checkRange(range, str->length(), "CFStringGetCharacters"))
        return;
    for (CFIndex i = 0; i < range.length; ++i)
        buffer[i] = str->at(range.location + i);
}

const UniChar* CFStringGetCharactersPtr(CFStringRef theString) {
    const __CFString* str = checkedString(theString, "CFStringGetCharactersPtr");
    // An ASCII-stored string has no UTF-16 buffer to point at, so NULL is returned and the caller
    // has to copy instead.
    if (!str || str->isAscii())
        return nullptr;
    return reinterpret_cast<const UniChar*>(str->unitStorage().c_str());
}

const char* CFStringGetCStringPtr(CFStringRef theString, CFStringEncoding encoding) {
    const __CFString* str = checkedString(theString, "CFStringGetCStringPtr");
    // Edits to a mutable string go through mutableUnits(), which clears and shrinks the byte
    // buffer, so a pointer into a mutable string would not stay valid.
    if (!str || !str->isAscii() || str->isMutable())
        return nullptr;
    // ASCII bytes read the same in UTF-8 and in ASCII-compatible single-byte encodings, so the
    // stored bytes serve for any of them.
    if (!cf::encoding::isAsciiCompatibleSingleByte(encoding) && encoding != kCFStringEncodingUTF8)
        return nullptr;
    return str->asciiStorage().c_str();
}

Boolean CFStringGetCString(CFStringRef theString, char* buffer, CFIndex bufferSize,
                           CFStringEncoding encoding) {
    const __CFString* str = checkedString(theString, "CFStringGetCString");
    if (!str || !buffer || bufferSize <= 0 || !cf::encoding::isSupported(encoding))
        return false;
    std::u16string units = str->units();
    std::string bytes;
    // One byte of bufferSize is kept for the terminator. For example, bufferSize 4 allows at most
    // 3 encoded bytes.
    CFIndex converted = cf::encodeUnits(units, encoding, 0, size_t(bufferSize - 1), bytes);
    // Text that does not fit, or that holds an unrepresentable character, fails whole and leaves
    // an empty C string rather than truncated text.
    if (size_t(converted) != units.size()) {
        buffer[0] = '\0';
        return false;
    }
    std::memcpy(buffer, bytes.data(), bytes.size());
    buffer[bytes.size()] = '\0';
    return true;
}

Boolean CFStringGetPascalString(CFStringRef theString, StringPtr buffer, CFIndex bufferSize,
                                CFStringEncoding encoding) {
    const __CFString* str = checkedString(theString, "CFStringGetPascalString");
    if (!str || !buffer || bufferSize <= 0 || !cf::encoding::isSupported(encoding))
        return false;
    std::u16string units = str->units();
    std::string bytes;
    // One byte is kept for the length prefix, and a one-byte length caps the text at 255. So
    // bufferSize 300 gives 255 and bufferSize 10 gives 9.
    CFIndex limit = bufferSize - 1 < 255 ? bufferSize - 1 : 255;
    CFIndex converted = cf::encodeUnits(units, encoding, 0, size_t(limit), bytes);
    if (size_t(converted) != units.size())
        return false;
    buffer[0] = UInt8(bytes.size());
    std::memcpy(buffer + 1, bytes.data(), bytes.size());
    return true;
}

CFIndex CFStringGetBytes(CFStringRef theString, CFRange range, CFStringEncoding encoding, UInt8 lossByte,
                         Boolean isExternalRepresentation, UInt8* buffer, CFIndex maxBufLen,
                         CFIndex* usedBufLen) {
    if (usedBufLen)
        *usedBufLen = 0;
    const __CFString* str = checkedString(theString, "CFStringGetBytes");
    if (!str || !checkRange(range, str->length(), "CFStringGetBytes") || !cf::encoding::isSupported(encoding))
        return 0;
    std::string bytes = isExternalRepresentation ? cf::encoding::byteOrderMark(encoding) : std::string();
    // A NULL buffer means measure only: there is no limit, nothing is copied, and usedBufLen
    // reports the size needed. A negative maxBufLen counts as 0.
    size_t limit = buffer ? size_t(maxBufLen < 0 ? 0 : maxBufLen) : SIZE_MAX;
    // If the byte order mark alone does not fit, nothing is written and 0 is returned.
    if (bytes.size() > limit)
        return 0;
    CFIndex converted =
        cf::encodeUnits(str->units(range.location, range.length), encoding, lossByte, limit, bytes);
    if (buffer)
        std::memcpy(buffer, bytes.data(), bytes.size());
    if (usedBufLen)
        *usedBufLen = CFIndex(bytes.size());
    // This counts UTF-16 units converted, not bytes. It is less than range.length when the limit
    // was reached or, with lossByte 0, an unrepresentable character stopped the conversion.
    return converted;
}

CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding) {
    if (length < 0)
        return kCFNotFound;
    if (encoding == kCFStringEncodingUTF8)
        return length * 3;
    if (encoding == kCFStringEncodingUTF16 || encoding == kCFStringEncodingUTF16BE ||
        encoding == kCFStringEncodingUTF16LE)
        return length * 2;
    if (encoding == kCFStringEncodingUTF32 || encoding == kCFStringEncodingUTF32BE ||
        encoding == kCFStringEncodingUTF32LE)
        return length * 4;
    // Any other encoding is sized at one byte per unit.
    return length;
}

CFIndex CFStringGetMaximumSizeOfFileSystemRepresentation(CFStringRef string) {
    // The extra byte is for the terminator. A rejected argument has length 0 and gives 1.
    return CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8) + 1;
}

Boolean CFStringGetFileSystemRepresentation(CFStringRef string, char* buffer, CFIndex maxBufLen) {
    // Uses UTF-8, the same encoding CFStringGetSystemEncoding reports.
    return CFStringGetCString(string, buffer, maxBufLen, kCFStringEncodingUTF8);
}

CFStringEncoding CFStringGetSystemEncoding(void) {
    return kCFStringEncodingUTF8;
}

CFStringEncoding CFStringGetFastestEncoding(CFStringRef theString) {
    const __CFString* str = checkedString(theString, "CFStringGetFastestEncoding");
    // Reports the storage form, ASCII bytes or UTF-16 units. A rejected argument also gets
    // kCFStringEncodingUnicode.
    return str && str->isAscii() ? kCFStringEncodingASCII : kCFStringEncodingUnicode;
}

Boolean CFStringIsEncodingAvailable(CFStringEncoding encoding) {
    return cf::encoding::isSupported(encoding);
}

void CFStringAppend(CFMutableStringRef theString, CFStringRef appendedString) {
    __CFString* str = checkedMutableString(theString, "CFStringAppend");
    const __CFString* tail = checkedString(appendedString, "CFStringAppend");
    if (!str || !tail)
        return;
    std::u16string units = tail->units(); // copied first: appending a string to itself is allowed
    str->mutableUnits() += units;
}

void CFStringAppendCharacters(CFMutableStringRef theString, const UniChar* chars, CFIndex numChars) {
    __CFString* str = checkedMutableString(theString, "CFStringAppendCharacters");
    // A count of 0 or less, or a NULL pointer, leaves the string unchanged.
    if (!str || numChars <= 0 || !chars)
        return;
    str->mutableUnits().append(reinterpret_cast<const char16_t*>(chars), size_t(numChars));
}

void CFStringAppendCString(CFMutableStringRef theString, const char* cStr, CFStringEncoding encoding) {
    __CFString* str = checkedMutableString(theString, "CFStringAppendCString");
    if (!str || !cStr)
        return;
    // Decoding finishes before the string is touched, so invalid bytes leave it unchanged.
    std::optional<std::u16string> units = decode(cStr, encoding, false);
    if (!units) {
        std::fprintf(stderr, "CFStringAppendCString: bytes invalid in encoding 0x%x\n", unsigned(encoding));
        return;
    }
    str->mutableUnits() += *units;
}

void CFStringInsert(CFMutableStringRef theString, CFIndex idx, CFStringRef insertedStr) {
    __CFString* str = checkedMutableString(theString, "CFStringInsert");
    const __CFString* inserted = checkedString(insertedStr, "CFStringInsert");
    // The zero-length range check allows idx == length, which appends at the end.
    if (!str || !inserted || !checkRange(CFRangeMake(idx, 0), str->length(), "CFStringInsert"))
        return;
    // Copied before editing, so a string can be inserted into itself.
    std::u16string units = inserted->units();
    str->mutableUnits().insert(size_t(idx), units);
}

void CFStringDelete(CFMutableStringRef theString, CFRange range) {
    __CFString* str = checkedMutableString(theString, "CFStringDelete");
    if (!str || !checkRange(range, str->length(), "CFStringDelete"))
        return;
    str->mutableUnits().erase(size_t(range.location), size_t(range.length));
}

void CFStringReplace(CFMutableStringRef theString, CFRange range, CFStringRef replacement) {
    __CFString* str = checkedMutableString(theString, "CFStringReplace");
    const __CFString* with = checkedString(replacement, "CFStringReplace");
    if (!str || !with || !checkRange(range, str->length(), "CFStringReplace"))
        return;
    // Copied before mutableUnits() because the replacement may be the string being edited.
    std::u16string units = with->units();
    str->mutableUnits().replace(size_t(range.location), size_t(range.length), units);
}

void CFStringReplaceAll(CFMutableStringRef theString, CFStringRef replacement) {
    __CFString* str = checkedMutableString(theString, "CFStringReplaceAll");
    const __CFString* with = checkedString(replacement, "CFStringReplaceAll");
    if (!str || !with)
        return;
    // Copying first keeps replacing a string with itself working.
    std::u16string units = with->units();
    str->mutableUnits() = std::move(units);
}

} // extern "C"
