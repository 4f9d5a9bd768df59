// DescTestSupport.h - byte helpers for the Apple Event Manager tests.
#pragma once

#include <AE/AE.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace aetest {

using Bytes = std::vector<std::uint8_t>;

// Sizes the vector from AEGetDescDataSize and copies exactly that many bytes, so a descriptor with
// no data gives an empty vector.
inline Bytes dataOf(const AEDesc* desc) {
    Bytes bytes(static_cast<std::size_t>(AEGetDescDataSize(desc)));
    AEGetDescData(desc, bytes.data(), static_cast<Size>(bytes.size()));
    return bytes;
}

// Copies the object representation in host byte order; an SInt32 gives four bytes.
template <typename T> Bytes bytesOf(T value) {
    Bytes bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

inline Bytes utf8(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Two bytes per UTF-16 code unit in host order, with no terminator: u"ab" gives four bytes.
inline Bytes utf16(const std::u16string& text) {
    Bytes bytes(text.size() * 2);
    std::memcpy(bytes.data(), text.data(), bytes.size());
    return bytes;
}

inline std::string textOf(const AEDesc* desc) {
    Bytes bytes = dataOf(desc);
    return std::string(bytes.begin(), bytes.end());
}

// Starts from a value-initialised T and asks for at most sizeof(T) bytes of the descriptor's data.
template <typename T> T valueOf(const AEDesc* desc) {
    T value{};
    AEGetDescData(desc, &value, sizeof value);
    return value;
}

} // namespace aetest
