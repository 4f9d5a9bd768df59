// CFUUID.cpp - UUIDs: random creation, parsing and printing of the text form, interned constants.
#include "corefoundation/CFInternal.h"
#include "corefoundation/CFRuntime.h"

#include <CoreFoundation/CFUUID.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <random>

// Each instance holds its sixteen bytes in order, and equality looks only at them, so two
// separately created objects with the same bytes compare equal.
struct __CFUUID final : cf::Object {
    explicit __CFUUID(const std::array<UInt8, 16>& bytes) : bytes(bytes) {}

    CFTypeID typeID() const override { return cf::kUUIDTypeID; }
    bool equals(const cf::Object& other) const override {
        return bytes == static_cast<const __CFUUID&>(other).bytes;
    }
    // Takes bytes 8 through 15 as one native-endian word; for a random UUID those bytes are random
    // apart from the fixed variant bits in byte 8.
    CFHashCode hash() const override {
        CFHashCode hash = 0;
        std::memcpy(&hash, bytes.data() + 8, sizeof hash);
        return hash;
    }
    // Uppercase hex in 8-4-4-4-12 groups: 32 digits and four dashes fill 36 characters, and the
    // 37th holds the terminator.
    std::string describe() const override {
        char text[37];
        std::snprintf(text, sizeof text,
                      "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
                      bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                      bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
        return text;
    }

    const std::array<UInt8, 16> bytes;
};

namespace {

using Bytes = std::array<UInt8, 16>;

// Gives the digit's value from 0 to 15, in either letter case, or -1 for any other character.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Parses exactly 8-4-4-4-12 hex digits with dashes.
bool parse(const std::string& text, Bytes& bytes) {
    if (text.size() != 36)
        return false;
    size_t out = 0;
    // Positions 8, 13, 18 and 23 must be dashes and are stepped over one at a time, and every
    // other position starts a two-digit pair. With the length fixed at 36, the last pair starts at
    // 34, so text[i + 1] stays in range.
    for (size_t i = 0; i < text.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-')
                return false;
            ++i;
            continue;
        }
        int high = hexValue(text[i]), low = hexValue(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        // The first digit of a pair is the high nibble, so "4f" gives 0x4F.
        bytes[out++] = UInt8(high << 4 | low);
        i += 2;
    }
    return out == 16;
}

Bytes fromUUIDBytes(const CFUUIDBytes& source) {
    Bytes bytes;
    std::memcpy(bytes.data(), &source, 16);
    return bytes;
}

} // namespace

extern "C" {

CFTypeID CFUUIDGetTypeID(void) {
    return cf::kUUIDTypeID;
}

// Draws two 64-bit values from one generator, seeded once from std::random_device. The mutex
// serializes calls because the engine keeps shared state.
CFUUIDRef CFUUIDCreate(CFAllocatorRef) {
    static std::mutex mutex;
    static std::mt19937_64 generator{std::random_device{}()};
    Bytes bytes;
    {
        std::lock_guard lock(mutex);
        for (size_t i = 0; i < 16; i += 8) {
            UInt64 random = generator();
            std::memcpy(bytes.data() + i, &random, 8);
        }
    }
    // Fixing only the high nibble of byte 6 and the top two bits of byte 8 leaves the other 122
    // bits random.
    bytes[6] = UInt8((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = UInt8((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    return new __CFUUID(bytes);
}

CFUUIDRef CFUUIDCreateWithBytes(CFAllocatorRef, UInt8 byte0, UInt8 byte1, UInt8 byte2, UInt8 byte3,
                                UInt8 byte4, UInt8 byte5, UInt8 byte6, UInt8 byte7, UInt8 byte8, UInt8 byte9,
                                UInt8 byte10, UInt8 byte11, UInt8 byte12, UInt8 byte13, UInt8 byte14,
                                UInt8 byte15) {
    return new __CFUUID(Bytes{byte0, byte1, byte2, byte3, byte4, byte5, byte6, byte7, byte8, byte9, byte10,
                              byte11, byte12, byte13, byte14, byte15});
}

// Returns NULL for a non-string, or for text that is not exactly the 36-character dashed form;
// digits may be upper or lower case.
CFUUIDRef CFUUIDCreateFromString(CFAllocatorRef, CFStringRef uuidStr) {
    if (!cf::isType(uuidStr, cf::kStringTypeID))
        return nullptr;
    Bytes bytes;
    if (!parse(cf::utf8(uuidStr), bytes))
        return nullptr;
    return new __CFUUID(bytes);
}

CFUUIDRef CFUUIDCreateFromUUIDBytes(CFAllocatorRef, CFUUIDBytes bytes) {
    return new __CFUUID(fromUUIDBytes(bytes));
}

// Gives the same uppercase text as describe, which CFUUIDCreateFromString reads back.
CFStringRef CFUUIDCreateString(CFAllocatorRef, CFUUIDRef uuid) {
    if (!cf::isType(uuid, cf::kUUIDTypeID))
        return nullptr;
    return cf::createString(uuid->describe());
}

// Interns by byte value. The first call with given bytes creates an immortal object and stores it,
// and later calls with equal bytes return that same pointer. The lock covers both the lookup and
// the insert, so two threads asking for the same bytes cannot create two objects.
CFUUIDRef CFUUIDGetConstantUUIDWithBytes(CFAllocatorRef, UInt8 byte0, UInt8 byte1, UInt8 byte2, UInt8 byte3,
                                         UInt8 byte4, UInt8 byte5, UInt8 byte6, UInt8 byte7, UInt8 byte8,
                                         UInt8 byte9, UInt8 byte10, UInt8 byte11, UInt8 byte12, UInt8 byte13,
                                         UInt8 byte14, UInt8 byte15) {
    Bytes bytes{byte0, byte1, byte2,  byte3,  byte4,  byte5,  byte6,  byte7,
                byte8, byte9, byte10, byte11, byte12, byte13, byte14, byte15};
    static std::mutex mutex;
    // Never destroyed: constants live until the process ends.
    static auto* constants = new std::map<Bytes, __CFUUID*>;
    std::lock_guard lock(mutex);
    auto found = constants->find(bytes);
    if (found != constants->end())
        return found->second;
    auto* uuid = new __CFUUID(bytes);
    uuid->makeImmortal();
    constants->emplace(bytes, uuid);
    return uuid;
}

// Copies the bytes out; for anything that is not a UUID, the returned struct stays
// value-initialized.
CFUUIDBytes CFUUIDGetUUIDBytes(CFUUIDRef uuid) {
    CFUUIDBytes result{};
    if (cf::isType(uuid, cf::kUUIDTypeID))
        std::memcpy(&result, uuid->bytes.data(), 16);
    return result;
}

} // extern "C"
