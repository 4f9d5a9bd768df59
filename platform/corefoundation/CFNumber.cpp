// CFNumber.cpp - numbers of every CFNumberType, compared and converted by value.
#include "corefoundation/CFRuntime.h"

#include <CoreFoundation/CFNumber.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// How a CFNumberType is stored: every integer width shares one path, while the two float widths
// convert differently.
enum class Kind { Integer, Float32, Float64 };

struct TypeInfo {
    Kind kind;
    size_t size;
};

// Maps each supported type and its aliases to a kind and byte size; an unknown type returns false
// and leaves info untouched.
bool typeInfo(CFNumberType type, TypeInfo& info) {
    switch (type) {
    case kCFNumberSInt8Type:
    case kCFNumberCharType:
        info = {Kind::Integer, 1};
        return true;
    case kCFNumberSInt16Type:
    case kCFNumberShortType:
        info = {Kind::Integer, 2};
        return true;
    case kCFNumberSInt32Type:
    case kCFNumberIntType:
        info = {Kind::Integer, 4};
        return true;
    case kCFNumberSInt64Type:
    case kCFNumberLongLongType:
        info = {Kind::Integer, 8};
        return true;
    case kCFNumberLongType:
    case kCFNumberCFIndexType:
    case kCFNumberNSIntegerType:
        // Follows the platform's long: 8 bytes where long is 64-bit, 4 where it is 32-bit.
        info = {Kind::Integer, sizeof(long)};
        return true;
    case kCFNumberFloat32Type:
    case kCFNumberFloatType:
        info = {Kind::Float32, 4};
        return true;
    case kCFNumberFloat64Type:
    case kCFNumberDoubleType:
    case kCFNumberCGFloatType:
        info = {Kind::Float64, 8};
        return true;
    default:
        return false;
    }
}

} // namespace

// Every integer is held sign-extended in 64 bits and every float widened to double; type keeps the
// caller's CFNumberType for CFNumberGetType and CFNumberGetByteSize.
struct __CFNumber : cf::Object {
    __CFNumber(CFNumberType type, int64_t value) : type(type), isFloat(false), integer(value) {}
    __CFNumber(CFNumberType type, double value) : type(type), isFloat(true), real(value) {}

    CFTypeID typeID() const override { return cf::kNumberTypeID; }
    bool equals(const cf::Object& other) const override {
        return compare(static_cast<const __CFNumber&>(other)) == 0;
    }
    CFHashCode hash() const override {
        // Equal values hash alike whatever their types: integral values hash as integers.
        if (!isFloat)
            return CFHashCode(integer);
        // Example: 3.0 hashes as 3 like integer 3, and -0.0 as 0 like +0.0; 0.5, infinities and
        // NaN hash their bit pattern. Staying below 9.2e18 keeps the int64_t conversion in range.
        if (std::isfinite(real) && std::trunc(real) == real && std::fabs(real) < 9.2e18)
            return CFHashCode(int64_t(real));
        uint64_t bits;
        std::memcpy(&bits, &real, sizeof bits);
        return CFHashCode(bits);
    }
    std::string describe() const override {
        char buffer[64];
        // %.17g prints enough digits for the double to read back unchanged.
        if (isFloat)
            std::snprintf(buffer, sizeof buffer, "%.17g", real);
        else
            std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(integer));
        return buffer;
    }

    // -1, 0, 1; NaN sorts below every other value and equals itself.
    int compare(const __CFNumber& other) const {
        // Two integers compare exactly in 64 bits; a mixed or float pair widens both sides to long
        // double.
        if (!isFloat && !other.isFloat)
            return integer < other.integer ? -1 : integer > other.integer;
        long double a = isFloat ? real : static_cast<long double>(integer);
        long double b = other.isFloat ? other.real : static_cast<long double>(other.integer);
        bool aNaN = std::isnan(a), bNaN = std::isnan(b);
        // Example: NaN against negative infinity gives -1, NaN against NaN gives 0.
        if (aNaN || bNaN)
            return aNaN && bNaN ? 0 : (aNaN ? -1 : 1);
        return a < b ? -1 : a > b;
    }

    CFNumberType type;
    // isFloat picks whether integer or real holds the value; the other stays 0.
    bool isFloat;
    int64_t integer = 0;
    double real = 0;
};

namespace {

// Backing for the exported infinity and NaN constants; these live in static storage rather than
// coming from new, and each calls makeImmortal when constructed.
struct ImmortalNumber : __CFNumber {
    explicit ImmortalNumber(double value) : __CFNumber(kCFNumberFloat64Type, value) { makeImmortal(); }
};

ImmortalNumber positiveInfinity(std::numeric_limits<double>::infinity());
ImmortalNumber negativeInfinity(-std::numeric_limits<double>::infinity());
ImmortalNumber notANumber(std::numeric_limits<double>::quiet_NaN());

const __CFNumber* checkedNumber(CFNumberRef number, const char* function) {
    if (cf::isType(number, cf::kNumberTypeID))
        return number;
    std::fprintf(stderr, "%s: argument is not a number\n", function);
    return nullptr;
}

template <typename T> void store(void* destination, T value) {
    std::memcpy(destination, &value, sizeof value);
}

// Converts an integer to a signed integer of `size` bytes; false when it does not fit (the value is
// then truncated to the low bytes).
bool storeInteger(int64_t value, size_t size, void* destination) {
    switch (size) {
    case 1:
        store(destination, static_cast<int8_t>(value));
        // Example: 300 into 1 byte stores its low byte, 44, and returns false.
        return value >= INT8_MIN && value <= INT8_MAX;
    case 2:
        store(destination, static_cast<int16_t>(value));
        return value >= INT16_MIN && value <= INT16_MAX;
    case 4:
        store(destination, static_cast<int32_t>(value));
        return value >= INT32_MIN && value <= INT32_MAX;
    // Any other size takes the full 64-bit value, which always fits.
    default:
        store(destination, value);
        return true;
    }
}

} // namespace

extern "C" {

const CFNumberRef kCFNumberPositiveInfinity = &positiveInfinity;
const CFNumberRef kCFNumberNegativeInfinity = &negativeInfinity;
const CFNumberRef kCFNumberNaN = &notANumber;

CFTypeID CFNumberGetTypeID(void) {
    return cf::kNumberTypeID;
}

CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType theType, const void* valuePtr) {
    TypeInfo info;
    // A NULL pointer or an unknown type is reported on stderr and yields NULL.
    if (!valuePtr || !typeInfo(theType, info)) {
        std::fprintf(stderr, "CFNumberCreate: %s\n", valuePtr ? "unknown number type" : "NULL value pointer");
        return nullptr;
    }
    if (info.kind == Kind::Float32) {
        float value;
        std::memcpy(&value, valuePtr, sizeof value);
        // Widening float to double is exact, so every float reads back unchanged.
        return new __CFNumber(theType, double(value));
    }
    if (info.kind == Kind::Float64) {
        double value;
        std::memcpy(&value, valuePtr, sizeof value);
        return new __CFNumber(theType, value);
    }
    int64_t value = 0;
    // Narrower integers are read at their own width and sign-extended to 64 bits.
    switch (info.size) {
    case 1: {
        int8_t v;
        std::memcpy(&v, valuePtr, 1);
        value = v;
        break;
    }
    case 2: {
        int16_t v;
        std::memcpy(&v, valuePtr, 2);
        value = v;
        break;
    }
    case 4: {
        int32_t v;
        std::memcpy(&v, valuePtr, 4);
        value = v;
        break;
    }
    default:
        std::memcpy(&value, valuePtr, 8);
    }
    return new __CFNumber(theType, value);
}

CFNumberType CFNumberGetType(CFNumberRef number) {
    const __CFNumber* n = checkedNumber(number, "CFNumberGetType");
    return n ? n->type : 0;
}

CFIndex CFNumberGetByteSize(CFNumberRef number) {
    const __CFNumber* n = checkedNumber(number, "CFNumberGetByteSize");
    TypeInfo info;
    // The size comes from the type given at creation, not the 64-bit storage: an SInt8 number
    // reports 1.
    return n && typeInfo(n->type, info) ? CFIndex(info.size) : 0;
}

Boolean CFNumberIsFloatType(CFNumberRef number) {
    const __CFNumber* n = checkedNumber(number, "CFNumberIsFloatType");
    // Reflects the storage chosen at creation, not whether the value has a fraction.
    return n && n->isFloat;
}

Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void* valuePtr) {
    const __CFNumber* n = checkedNumber(number, "CFNumberGetValue");
    TypeInfo info;
    if (!n || !valuePtr || !typeInfo(theType, info))
        return false;
    if (info.kind == Kind::Float64) {
        double value = n->isFloat ? n->real : double(n->integer);
        store(valuePtr, value);
        // True only when the conversion is exact: integer 2^53 + 1 becomes 2^53 as a double, reads
        // back differently and gives false.
        return n->isFloat || (std::fabs(value) < 9.2e18 && int64_t(value) == n->integer);
    }
    if (info.kind == Kind::Float32) {
        float value = n->isFloat ? float(n->real) : float(n->integer);
        store(valuePtr, value);
        // NaN counts as exact; 0.1 as a float differs from the double 0.1 and gives false, as does
        // integer 16777217, which becomes 16777216.
        if (n->isFloat)
            return std::isnan(n->real) || double(value) == n->real;
        return std::fabs(value) < 9.2e18f && int64_t(value) == n->integer;
    }
    if (!n->isFloat)
        return storeInteger(n->integer, info.size, valuePtr);
    // Floating to integer: truncate toward zero, clamping what is out of the 64-bit range.
    double real = n->real;
    int64_t truncated;
    // Only finite values without a fraction can be exact, so 3.7 stores 3 and returns false.
    bool exact = std::isfinite(real) && std::trunc(real) == real;
    // NaN stores 0. 9223372036854775807.0 rounds to 2^63 as a double, so the next test clamps
    // everything at or above 2^63 to INT64_MAX; -2^63 is representable, so only that exact value
    // stays exact when clamped low.
    if (std::isnan(real))
        truncated = 0;
    else if (real >= 9223372036854775807.0)
        truncated = INT64_MAX, exact = false;
    else if (real <= -9223372036854775808.0)
        truncated = INT64_MIN, exact = exact && real == -9223372036854775808.0;
    else
        truncated = int64_t(real);
    bool fits = storeInteger(truncated, info.size, valuePtr);
    // Both the truncation and the narrowing must be lossless: -2.0 into SInt8 stores -2 and
    // returns true.
    return exact && fits;
}

CFComparisonResult CFNumberCompare(CFNumberRef number, CFNumberRef otherNumber, void*) {
    const __CFNumber* a = checkedNumber(number, "CFNumberCompare");
    const __CFNumber* b = checkedNumber(otherNumber, "CFNumberCompare");
    // A non-number on either side compares equal after its stderr message.
    if (!a || !b)
        return kCFCompareEqualTo;
    return CFComparisonResult(a->compare(*b));
}

} // extern "C"
