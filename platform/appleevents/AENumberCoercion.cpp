// AENumberCoercion.cpp - integers and floating-point numbers into each other and to and from decimal text.
//
// A value that does not fit the target type fails rather than wrapping; a fraction going to an integer
// type is rounded to the nearest integer (halves to even).
#include "appleevents/AECoercion.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace ae {
namespace {

enum class Kind { Signed, Unsigned, Float };

struct NumberType {
    // The exact byte width; readNumber refuses data of any other length.
    DescType type;
    std::size_t size;
    Kind kind;
};

// The eight types these coercions accept, both as sources and as targets.
constexpr NumberType kNumberTypes[] = {
    {typeSInt16, 2, Kind::Signed},        {typeSInt32, 4, Kind::Signed},
    {typeSInt64, 8, Kind::Signed},        {typeUInt16, 2, Kind::Unsigned},
    {typeUInt32, 4, Kind::Unsigned},      {typeUInt64, 8, Kind::Unsigned},
    {typeIEEE32BitFloat, 4, Kind::Float}, {typeIEEE64BitFloat, 8, Kind::Float},
};

const NumberType* numberType(DescType type) {
    for (const NumberType& t : kNumberTypes)
        if (t.type == type)
            return &t;
    return nullptr;
}

// One value of any number type, kept exactly.
struct Number {
    // Only the field matching kind is meaningful. The others stay zero.
    Kind kind = Kind::Signed;
    std::int64_t s = 0;
    std::uint64_t u = 0;
    double d = 0;
};

// memcpy avoids alignment requirements and reads in native byte order. Callers must supply at
// least sizeof(T) bytes, which readNumber ensures.
template <typename T> T load(ByteView data) {
    T value;
    std::memcpy(&value, data.data(), sizeof value);
    return value;
}

bool readNumber(DescType type, ByteView data, Number& n) {
    const NumberType* t = numberType(type);
    // Unknown types fail, as do wrong lengths, for example 3 bytes tagged typeSInt32.
    if (!t || data.size() != t->size)
        return false;
    n.kind = t->kind;
    switch (type) {
    case typeSInt16:
        n.s = load<std::int16_t>(data);
        break;
    case typeSInt32:
        n.s = load<std::int32_t>(data);
        break;
    case typeSInt64:
        n.s = load<std::int64_t>(data);
        break;
    case typeUInt16:
        n.u = load<std::uint16_t>(data);
        break;
    case typeUInt32:
        n.u = load<std::uint32_t>(data);
        break;
    case typeUInt64:
        n.u = load<std::uint64_t>(data);
        break;
    case typeIEEE32BitFloat:
        n.d = load<float>(data);
        break;
    case typeIEEE64BitFloat:
        n.d = load<double>(data);
        break;
    }
    return true;
}

template <typename T> void store(T value, Bytes& out) {
    out.resize(sizeof value);
    std::memcpy(out.data(), &value, sizeof value);
}

// An integral value as a sign and magnitude, so that every integer type compares exactly.
bool integralValue(const Number& n, bool& negative, std::uint64_t& magnitude) {
    switch (n.kind) {
    case Kind::Signed:
        negative = n.s < 0;
        // Negating in unsigned arithmetic avoids signed overflow. INT64_MIN gives magnitude 2^63.
        magnitude =
            negative ? std::uint64_t(0) - static_cast<std::uint64_t>(n.s) : static_cast<std::uint64_t>(n.s);
        return true;
    case Kind::Unsigned:
        negative = false;
        magnitude = n.u;
        return true;
    case Kind::Float: {
        if (!std::isfinite(n.d))
            return false;
        // Under the default rounding mode this rounds halves to even: 2.5 becomes 2 and 3.5
        // becomes 4.
        double rounded = std::nearbyint(n.d);
        // The limit is 2^64. Anything at or above it cannot fit a uint64_t, and casting it would
        // be undefined.
        if (std::fabs(rounded) >= 18446744073709551616.0)
            return false;
        // -0.4 rounds to -0.0, which is not below zero, so it becomes a non-negative zero.
        negative = rounded < 0;
        magnitude = static_cast<std::uint64_t>(std::fabs(rounded));
        return true;
    }
    }
    return false;
}

template <typename T> bool storeIntegral(bool negative, std::uint64_t magnitude, Bytes& out) {
    if (negative) {
        if constexpr (std::is_unsigned_v<T>) {
            // Unsigned targets accept a negative sign only with magnitude zero, so -1 fails.
            if (magnitude != 0)
                return false;
        } else {
            // The negative limit is max + 1. For int16 a magnitude of 32768 is stored as -32768,
            // and 32769 fails.
            if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<T>::max()) + 1)
                return false;
        }
        // 0 - magnitude wraps modulo 2^64, and the conversion to T keeps the low bits. Magnitude 5
        // becomes 2^64 - 5, which an int16 holds as -5.
        store(static_cast<T>(std::uint64_t(0) - magnitude), out);
        return true;
    }
    if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
        return false;
    store(static_cast<T>(magnitude), out);
    return true;
}

double asDouble(const Number& n) {
    switch (n.kind) {
    case Kind::Signed:
        return static_cast<double>(n.s);
    case Kind::Unsigned:
        return static_cast<double>(n.u);
    case Kind::Float:
        return n.d;
    }
    return 0;
}

bool writeNumber(const Number& n, DescType type, Bytes& out) {
    // A double target always succeeds. Integers beyond 2^53 may round, for example 2^53 + 1
    // becomes 2^53.
    if (type == typeIEEE64BitFloat) {
        store(asDouble(n), out);
        return true;
    }
    if (type == typeIEEE32BitFloat) {
        double d = asDouble(n);
        // Finite values beyond float's range fail, for example 1e39. Infinities and NaN pass
        // through unchanged.
        if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max())
            return false;
        store(static_cast<float>(d), out);
        return true;
    }
    bool negative = false;
    std::uint64_t magnitude = 0;
    // NaN, infinities and floats of 2^64 or more fail before any integer type is tried.
    if (!integralValue(n, negative, magnitude))
        return false;
    switch (type) {
    case typeSInt16:
        return storeIntegral<std::int16_t>(negative, magnitude, out);
    case typeSInt32:
        return storeIntegral<std::int32_t>(negative, magnitude, out);
    case typeSInt64:
        return storeIntegral<std::int64_t>(negative, magnitude, out);
    case typeUInt16:
        return storeIntegral<std::uint16_t>(negative, magnitude, out);
    case typeUInt32:
        return storeIntegral<std::uint32_t>(negative, magnitude, out);
    case typeUInt64:
        return storeIntegral<std::uint64_t>(negative, magnitude, out);
    }
    return false;
}

std::string decimalText(const Number& n, DescType type) {
    char buffer[64];
    std::to_chars_result written{};
    switch (n.kind) {
    case Kind::Signed:
        written = std::to_chars(buffer, buffer + sizeof buffer, n.s);
        break;
    case Kind::Unsigned:
        written = std::to_chars(buffer, buffer + sizeof buffer, n.u);
        break;
    // A value read from a 32-bit float narrows back exactly. So 0.1f prints as 0.1 rather than the
    // double's longer expansion.
    case Kind::Float:
        // The shortest text that reads back as the same value of the stored width.
        if (type == typeIEEE32BitFloat)
            written = std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(n.d));
        else
            written = std::to_chars(buffer, buffer + sizeof buffer, n.d);
        break;
    }
    // to_chars writes no terminator, so the string takes the written range only.
    return std::string(buffer, written.ptr);
}

bool isSpace(char c) {
    // Only space, tab, newline and carriage return count as white space.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The whole text (surrounding white space aside) as an integer, else as a finite floating-point number.
bool parseNumber(std::string text, Number& n) {
    std::size_t first = 0, last = text.size();
    while (first < last && isSpace(text[first]))
        ++first;
    while (last > first && isSpace(text[last - 1]))
        --last;
    // from_chars rejects a leading '+', so one is skipped. "+-5" keeps its '+' and fails instead
    // of reading as -5.
    if (first < last && text[first] == '+' && !(last - first > 1 && text[first + 1] == '-'))
        ++first;
    const char* begin = text.data() + first;
    const char* end = text.data() + last;
    // Empty or all-white-space text is not a number.
    if (begin == end)
        return false;
    std::int64_t s = 0;
    // Each parse must consume the whole text. int64 goes first, then uint64 for larger values such
    // as 18446744073709551615, then double. "1e3" stops at 'e' as an integer, so it is read as the
    // float 1000.
    if (auto r = std::from_chars(begin, end, s); r.ec == std::errc() && r.ptr == end) {
        n.kind = Kind::Signed;
        n.s = s;
        return true;
    }
    std::uint64_t u = 0;
    if (auto r = std::from_chars(begin, end, u); r.ec == std::errc() && r.ptr == end) {
        n.kind = Kind::Unsigned;
        n.u = u;
        return true;
    }
    double d = 0;
    // "inf" and "nan" parse but are rejected as non-finite. An overflow such as "1e999" already
    // fails through its error code.
    if (auto r = std::from_chars(begin, end, d); r.ec == std::errc() && r.ptr == end && std::isfinite(d)) {
        n.kind = Kind::Float;
        n.d = d;
        return true;
    }
    return false;
}

} // namespace

OSErr coerceNumberToNumber(DescType from, ByteView data, DescType to, Bytes& out) {
    Number n;
    if (!readNumber(from, data, n) || !writeNumber(n, to, out))
        return errAECoercionFail;
    return noErr;
}

OSErr coerceNumberToText(DescType from, ByteView data, DescType to, Bytes& out) {
    Number n;
    if (!readNumber(from, data, n))
        return errAECoercionFail;
    // The source type picks the float width for the text.
    std::string text = decimalText(n, from);
    // The digits are ASCII, so widening each char to char32_t is exact.
    out = encodeText(to, std::u32string(text.begin(), text.end()));
    return noErr;
}

OSErr coerceTextToNumber(DescType from, ByteView data, DescType to, Bytes& out) {
    std::u32string text;
    if (!decodeText(from, data, text))
        return errAECoercionFail;
    // Anything beyond ASCII is rejected before narrowing to char, so full-width digits fail
    // instead of being truncated.
    for (char32_t c : text)
        if (c > 0x7F)
            return errAECoercionFail;
    Number n;
    // Range rules are the same as number-to-number: "70000" to typeSInt16 fails, and "2.5" to
    // typeSInt32 gives 2.
    if (!parseNumber(std::string(text.begin(), text.end()), n) || !writeNumber(n, to, out))
        return errAECoercionFail;
    return noErr;
}

} // namespace ae
