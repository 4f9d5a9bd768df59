// SamplePropertyLists.cpp - builders for the storage tests' sample property lists.
#include "SamplePropertyLists.h"

namespace storagetest {

// Converts a NUL-terminated UTF-8 C string. adoptCF takes over the reference that the create call
// returns, so the holder's release is the only one needed.
CFRetainPtr<CFStringRef> string(const char* utf8) {
    return adoptCF(CFStringCreateWithCString(nullptr, utf8, kCFStringEncodingUTF8));
}

CFRetainPtr<CFNumberRef> number(SInt64 value) {
    return adoptCF(CFNumberCreate(nullptr, kCFNumberSInt64Type, &value));
}

CFRetainPtr<CFNumberRef> real(double value) {
    return adoptCF(CFNumberCreate(nullptr, kCFNumberDoubleType, &value));
}

// The string's explicit size is passed, so embedded NUL bytes, like those in the sample data
// value, are kept instead of ending the data.
CFRetainPtr<CFDataRef> makeData(const std::string& bytes) {
    return adoptCF(CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()),
                                static_cast<CFIndex>(bytes.size())));
}

CFRetainPtr<CFDataRef> makeData(const std::vector<UInt8>& bytes) {
    return adoptCF(CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size())));
}

// Builds the result from a pointer and a length, so NUL bytes inside the data survive when it is
// compared with an expected std::string.
std::string bytesOf(CFDataRef data) {
    return std::string(reinterpret_cast<const char*>(CFDataGetBytePtr(data)),
                       static_cast<size_t>(CFDataGetLength(data)));
}

// Both containers use the CFType callbacks, so each value set below is retained by its container.
// That is why values from temporary holders, such as number(-5).get(), stay alive after the
// temporary is released at the end of its statement.
CFRetainPtr<CFDictionaryRef> makeEveryTypeDictionary() {
    auto inner = adoptCF(CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                   &kCFTypeDictionaryValueCallBacks));
    CFDictionarySetValue(inner.get(), CFSTR("KEYCHAR"), string("é ✓ 𝄞").get());
    CFDictionarySetValue(inner.get(), CFSTR("MODIFIERS"), number(0x0900).get());
    CFDictionarySetValue(inner.get(), CFSTR("PREFERS_TEXT_CONTEXT"), kCFBooleanTrue);

    auto list = adoptCF(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
    CFArrayAppendValue(list.get(), inner.get());
    CFArrayAppendValue(list.get(), CFSTR(""));
    auto emptyArray = adoptCF(CFArrayCreate(nullptr, nullptr, 0, &kCFTypeArrayCallBacks));
    CFArrayAppendValue(list.get(), emptyArray.get());

    auto date = adoptCF(CFDateCreate(nullptr, 500000000.0));
    auto root = adoptCF(CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                  &kCFTypeDictionaryValueCallBacks));
    CFDictionarySetValue(root.get(), CFSTR("list"), list.get());
    CFDictionarySetValue(root.get(), CFSTR("text"), CFSTR("a <tag> & \"quotes\"\nsecond line"));
    // The smallest 32-bit integer is written as -2147483647 - 1 so that no literal falls outside
    // the int range. The 1LL << 40 in the next entry needs more than 32 bits.
    CFDictionarySetValue(root.get(), CFSTR("int32"), number(-2147483647 - 1).get());
    CFDictionarySetValue(root.get(), CFSTR("int64"), number(1LL << 40).get());
    CFDictionarySetValue(root.get(), CFSTR("negative"), number(-5).get());
    CFDictionarySetValue(root.get(), CFSTR("real"), real(0.1).get());
    CFDictionarySetValue(root.get(), CFSTR("false"), kCFBooleanFalse);
    // The explicit length 10 covers the three escaped bytes plus the seven of " binary". Without
    // it, the leading NUL would end the string at zero bytes.
    CFDictionarySetValue(root.get(), CFSTR("data"), makeData(std::string("\0\x01\xff binary", 10)).get());
    CFDictionarySetValue(root.get(), CFSTR("date"), date.get());
    CFDictionarySetValue(root.get(), string("ключ").get(), CFSTR("non-ASCII key"));
    // leakRef hands over root's single reference without a release, and adoptCF takes it without a
    // retain. The returned holder, typed as immutable, therefore owns the only reference and the
    // count stays at one.
    return adoptCF(static_cast<CFDictionaryRef>(root.leakRef()));
}

// Each offset is recorded as the byte size before an insert and stored as a single byte, so the
// key object must stay short enough for every offset, tableAt included, to fit in one byte. With
// keyObject {0x10, 0x05}, dictionaryAt is 8 (after the eight header bytes), keyAt is 11, valueAt
// is 13 and tableAt is 15. After the three table bytes and 32 trailer bytes the result is 50 bytes
// long.
std::vector<UInt8> binaryDictionaryWithKeyObject(const std::vector<UInt8>& keyObject) {
    std::vector<UInt8> bytes = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    auto dictionaryAt = static_cast<UInt8>(bytes.size());
    bytes.insert(bytes.end(), {0xD1, 0x01, 0x02}); // one entry: key object 1, value object 2
    auto keyAt = static_cast<UInt8>(bytes.size());
    bytes.insert(bytes.end(), keyObject.begin(), keyObject.end());
    auto valueAt = static_cast<UInt8>(bytes.size());
    bytes.insert(bytes.end(), {0x51, 'a'});
    auto tableAt = static_cast<UInt8>(bytes.size());
    bytes.insert(bytes.end(), {dictionaryAt, keyAt, valueAt});
    bytes.insert(bytes.end(), {0, 0, 0, 0, 0, 0, 1, 1});       // offsets and references of one byte
    bytes.insert(bytes.end(), {0, 0, 0, 0, 0, 0, 0, 3});       // three objects
    bytes.insert(bytes.end(), {0, 0, 0, 0, 0, 0, 0, 0});       // the top object is the dictionary
    bytes.insert(bytes.end(), {0, 0, 0, 0, 0, 0, 0, tableAt}); // where the offset table starts
    return bytes;
}

} // namespace storagetest
