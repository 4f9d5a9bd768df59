// CFData.cpp - immutable and mutable byte buffers.
#include "corefoundation/CFRuntime.h"

#include <CoreFoundation/CFData.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

struct __CFData final : cf::Object {
    explicit __CFData(bool isMutable) : isMutable(isMutable) {
        bytes.reserve(1); // so GetBytePtr is never NULL, even for empty data
    }

    CFTypeID typeID() const override { return cf::kDataTypeID; }
    bool equals(const cf::Object& other) const override {
        // Byte-for-byte equality; mutability plays no part.
        return bytes == static_cast<const __CFData&>(other).bytes;
    }
    CFHashCode hash() const override {
        // Mixes at most the first 80 bytes, XOR then multiply for each byte, and then XORs in the
        // length, so hashing long data costs a fixed amount.
        CFHashCode hash = 1469598103934665603ull;
        for (size_t i = 0; i < bytes.size() && i < 80; ++i) {
            hash ^= bytes[i];
            hash *= 1099511628211ull;
        }
        return hash ^ bytes.size();
    }
    std::string describe() const override {
        std::string text = "<";
        char hex[3];
        // Hex pairs are grouped by four bytes: 01 02 03 04 05 prints as "<01020304 05>".
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (i > 0 && i % 4 == 0)
                text += ' ';
            std::snprintf(hex, sizeof hex, "%02x", bytes[i]);
            text += hex;
        }
        return text + ">";
    }

    std::vector<UInt8> bytes;
    bool isMutable;
};

namespace {

// Wrong types are reported on stderr and become NULL, so callers fall back to a neutral result.
const __CFData* checkedData(CFDataRef data, const char* function) {
    if (cf::isType(data, cf::kDataTypeID))
        return data;
    std::fprintf(stderr, "%s: argument is not a data object\n", function);
    return nullptr;
}

__CFData* checkedMutableData(CFMutableDataRef data, const char* function) {
    const __CFData* checked = checkedData(data, function);
    // Only the mutation paths refuse immutable data, and they print a message when they do.
    if (checked && !checked->isMutable) {
        std::fprintf(stderr, "%s: the data is immutable\n", function);
        return nullptr;
    }
    return const_cast<__CFData*>(checked);
}

bool checkRange(const __CFData* data, CFRange range, const char* function) {
    // location + length is never computed, so huge values cannot overflow. For 4 bytes, {4, 0}
    // passes and {2, 3} fails.
    CFIndex length = CFIndex(data->bytes.size());
    if (range.location >= 0 && range.length >= 0 && range.location <= length &&
        range.length <= length - range.location)
        return true;
    std::fprintf(stderr, "%s: range {%ld, %ld} outside %ld bytes\n", function, range.location, range.length,
                 length);
    return false;
}

__CFData* makeData(const UInt8* bytes, CFIndex length, bool isMutable) {
    auto* data = new __CFData(isMutable);
    // A NULL pointer or a zero length gives empty data.
    if (bytes && length > 0)
        data->bytes.assign(bytes, bytes + length);
    return data;
}

} // namespace

extern "C" {

CFTypeID CFDataGetTypeID(void) {
    return cf::kDataTypeID;
}

CFDataRef CFDataCreate(CFAllocatorRef, const UInt8* bytes, CFIndex length) {
    // A negative length, or a positive length with no bytes, gives NULL.
    if (length < 0 || (length > 0 && !bytes))
        return nullptr;
    return makeData(bytes, length, false);
}

CFDataRef CFDataCreateWithBytesNoCopy(CFAllocatorRef allocator, const UInt8* bytes, CFIndex length,
                                      CFAllocatorRef bytesDeallocator) {
    CFDataRef data = CFDataCreate(allocator, bytes, length);
    if (bytes && bytesDeallocator != kCFAllocatorNull)
        std::free(const_cast<UInt8*>(bytes));
    return data;
}

CFDataRef CFDataCreateCopy(CFAllocatorRef, CFDataRef theData) {
    const __CFData* source = checkedData(theData, "CFDataCreateCopy");
    if (!source)
        return nullptr;
    // Immutable data cannot change, so the copy is the same object with one more reference.
    if (!source->isMutable)
        return static_cast<CFDataRef>(CFRetain(theData));
    return makeData(source->bytes.data(), CFIndex(source->bytes.size()), false);
}

CFMutableDataRef CFDataCreateMutable(CFAllocatorRef, CFIndex) {
    // The capacity is ignored; the buffer grows on demand.
    return new __CFData(true);
}

CFMutableDataRef CFDataCreateMutableCopy(CFAllocatorRef, CFIndex, CFDataRef theData) {
    const __CFData* source = checkedData(theData, "CFDataCreateMutableCopy");
    return source ? makeData(source->bytes.data(), CFIndex(source->bytes.size()), true) : nullptr;
}

CFIndex CFDataGetLength(CFDataRef theData) {
    const __CFData* data = checkedData(theData, "CFDataGetLength");
    return data ? CFIndex(data->bytes.size()) : 0;
}

const UInt8* CFDataGetBytePtr(CFDataRef theData) {
    const __CFData* data = checkedData(theData, "CFDataGetBytePtr");
    // The pointer is valid only until the next change of length, since the vector may reallocate.
    return data ? data->bytes.data() : nullptr;
}

UInt8* CFDataGetMutableBytePtr(CFMutableDataRef theData) {
    __CFData* data = checkedMutableData(theData, "CFDataGetMutableBytePtr");
    // NULL for immutable data, which keeps its bytes read-only.
    return data ? data->bytes.data() : nullptr;
}

void CFDataGetBytes(CFDataRef theData, CFRange range, UInt8* buffer) {
    const __CFData* data = checkedData(theData, "CFDataGetBytes");
    if (!data || !buffer || !checkRange(data, range, "CFDataGetBytes"))
        return;
    // Nothing is copied for an empty range.
    if (range.length > 0)
        std::memcpy(buffer, data->bytes.data() + range.location, size_t(range.length));
}

void CFDataSetLength(CFMutableDataRef theData, CFIndex length) {
    __CFData* data = checkedMutableData(theData, "CFDataSetLength");
    if (data && length >= 0)
        data->bytes.resize(size_t(length), 0);
}

void CFDataIncreaseLength(CFMutableDataRef theData, CFIndex extraLength) {
    __CFData* data = checkedMutableData(theData, "CFDataIncreaseLength");
    if (data && extraLength >= 0)
        data->bytes.resize(data->bytes.size() + size_t(extraLength), 0);
}

void CFDataAppendBytes(CFMutableDataRef theData, const UInt8* bytes, CFIndex length) {
    __CFData* data = checkedMutableData(theData, "CFDataAppendBytes");
    // A NULL pointer or a non-positive length appends nothing.
    if (!data || !bytes || length <= 0)
        return;
    std::vector<UInt8> added(bytes, bytes + length); // the bytes may come from this data itself
    data->bytes.insert(data->bytes.end(), added.begin(), added.end());
}

void CFDataReplaceBytes(CFMutableDataRef theData, CFRange range, const UInt8* newBytes, CFIndex newLength) {
    __CFData* data = checkedMutableData(theData, "CFDataReplaceBytes");
    if (!data || newLength < 0 || (newLength > 0 && !newBytes) ||
        !checkRange(data, range, "CFDataReplaceBytes"))
        return;
    // newBytes are copied before the erase because they may point into this data. For "abcdef",
    // range {1, 2} and "XYZ", the result is "aXYZdef".
    std::vector<UInt8> added(newBytes, newBytes + newLength);
    data->bytes.erase(data->bytes.begin() + range.location,
                      data->bytes.begin() + range.location + range.length);
    data->bytes.insert(data->bytes.begin() + range.location, added.begin(), added.end());
}

void CFDataDeleteBytes(CFMutableDataRef theData, CFRange range) {
    // Deleting is replacing the range with zero bytes.
    CFDataReplaceBytes(theData, range, nullptr, 0);
}

} // extern "C"
