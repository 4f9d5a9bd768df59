// BinaryPlistScreen.cpp - walks the offset table of a binary property list and checks its string objects.
#include "corefoundation/BinaryPlistScreen.h"

#include <optional>
#include <utility>

namespace cf::plistnode {
namespace {

constexpr size_t kHeaderSize = 8;
constexpr size_t kTrailerSize = 32;
constexpr uint8_t kASCIIString = 0x5;
constexpr uint8_t kUTF16String = 0x6;

// A big-endian unsigned integer of `width` bytes at `at`, if it lies inside the bytes.
std::optional<uint64_t> readBigEndian(const uint8_t* bytes, size_t size, size_t at, size_t width) {
    if (width == 0 || width > 8 || at > size || size - at < width)
        return std::nullopt;
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i)
        value = (value << 8) | bytes[at + i];
    return value;
}

// The character count of the string object whose marker is at `at`, and where its characters begin.
std::optional<std::pair<uint64_t, size_t>> stringExtent(const uint8_t* bytes, size_t size, size_t at) {
    uint8_t count = bytes[at] & 0x0F;
    if (count != 0x0F)
        return std::make_pair(uint64_t{count}, at + 1);
    // A longer count follows as an integer object: marker 0x1n, then 2^n bytes.
    if (at + 1 >= size || (bytes[at + 1] & 0xF0) != 0x10)
        return std::nullopt;
    size_t width = size_t{1} << (bytes[at + 1] & 0x0F);
    auto length = readBigEndian(bytes, size, at + 2, width);
    if (!length)
        return std::nullopt;
    return std::make_pair(*length, at + 2 + width);
}

bool stringIsSafe(const uint8_t* bytes, size_t end, size_t at) {
    uint8_t type = bytes[at] >> 4;
    if (type != kASCIIString && type != kUTF16String)
        return true;
    auto extent = stringExtent(bytes, end, at);
    if (!extent)
        return false;
    auto [count, begin] = *extent;
    size_t unit = type == kUTF16String ? 2 : 1;
    if (begin > end || count > (end - begin) / unit)
        return false;
    for (size_t i = 0; i < count; ++i) {
        size_t position = begin + i * unit;
        if (bytes[position] == 0 && (unit == 1 || bytes[position + 1] == 0))
            return false;
    }
    return true;
}

} // namespace

bool binaryStringsAreSafe(const uint8_t* bytes, size_t size) {
    if (!bytes || size < kHeaderSize + kTrailerSize)
        return false;
    size_t trailer = size - kTrailerSize;
    size_t offsetWidth = bytes[trailer + 6];
    auto objectCount = readBigEndian(bytes, size, trailer + 8, 8);
    auto tableStart = readBigEndian(bytes, size, trailer + 24, 8);
    if (offsetWidth == 0 || offsetWidth > 8 || !objectCount || !tableStart || *tableStart > trailer ||
        *objectCount > (trailer - *tableStart) / offsetWidth)
        return false;
    for (uint64_t i = 0; i < *objectCount; ++i) {
        auto offset =
            readBigEndian(bytes, size, static_cast<size_t>(*tableStart + i * offsetWidth), offsetWidth);
        // Objects lie between the header and the offset table.
        if (!offset || *offset < kHeaderSize || *offset >= *tableStart)
            return false;
        if (!stringIsSafe(bytes, static_cast<size_t>(*tableStart), static_cast<size_t>(*offset)))
            return false;
    }
    return true;
}

} // namespace cf::plistnode
