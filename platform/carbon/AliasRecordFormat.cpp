// AliasRecordFormat.cpp - writes and checks alias record bytes; they cross processes, so trust nothing.
#include "carbon/AliasRecordFormat.h"

namespace carbon {

namespace {

constexpr UInt32 kAliasMagic = 0x6c61564b; // "KVal" read as little-endian
constexpr UInt16 kAliasVersion = 1;
// The fixed fields end at offset 36, where the path begins.
constexpr size_t kHeaderSize = 36;
constexpr UInt16 kFlagDirectory = 0x0001;
// Paths longer than this are not a real file's path; refusing them bounds what a record may claim.
constexpr size_t kMaxPathLength = 1 << 16;

// Writes the low `bytes` bytes of value, least significant first: put(out, 0x1234, 2) appends 34
// 12. Higher bytes are dropped.
void put(std::vector<UInt8>& out, UInt64 value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<UInt8>(value >> (8 * i)));
}

// Reads count little-endian bytes at offset; the caller must have checked that they lie inside the
// buffer.
UInt64 get(const UInt8* bytes, size_t offset, int count) {
    UInt64 value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | bytes[offset + static_cast<size_t>(i)];
    return value;
}

} // namespace

std::vector<UInt8> encodeAlias(const AliasContents& contents) {
    std::vector<UInt8> out;
    out.reserve(kHeaderSize + contents.path.size());
    put(out, kAliasMagic, 4);                               // 0
    put(out, kAliasVersion, 2);                             // 4
    put(out, contents.isDirectory ? kFlagDirectory : 0, 2); // 6
    // The total size is header plus path: a 2-byte path gives 38.
    put(out, kHeaderSize + contents.path.size(), 4);        // 8
    put(out, contents.path.size(), 4);                      // 12
    put(out, contents.device, 8);                           // 16
    put(out, contents.inode, 8);                            // 24
    put(out, contents.userType, 4);                         // 32
    out.insert(out.end(), contents.path.begin(), contents.path.end());
    return out;
}

size_t recordedAliasSize(const UInt8* bytes, size_t size) {
    if (!bytes || size < kHeaderSize || get(bytes, 0, 4) != kAliasMagic || get(bytes, 4, 2) != kAliasVersion)
        return 0;
    auto total = static_cast<size_t>(get(bytes, 8, 4));
    auto pathLength = static_cast<size_t>(get(bytes, 12, 4));
    // The header must agree with itself and fit within size; bytes past total are allowed and
    // ignored.
    if (pathLength == 0 || pathLength > kMaxPathLength || total != kHeaderSize + pathLength || total > size)
        return 0;
    return total;
}

std::optional<AliasContents> decodeAlias(const UInt8* bytes, size_t size) {
    // After this check, every field offset below lies inside the first total bytes.
    if (recordedAliasSize(bytes, size) == 0)
        return std::nullopt;
    AliasContents contents;
    // Flag bits other than the directory bit are ignored.
    contents.isDirectory = get(bytes, 6, 2) & kFlagDirectory;
    contents.device = get(bytes, 16, 8);
    contents.inode = get(bytes, 24, 8);
    contents.userType = static_cast<OSType>(get(bytes, kAliasUserTypeOffset, 4));
    auto pathLength = static_cast<size_t>(get(bytes, 12, 4));
    contents.path.assign(reinterpret_cast<const char*>(bytes + kHeaderSize), pathLength);
    // front() is safe because pathLength is at least 1. A relative path or an embedded NUL rejects
    // the record.
    if (contents.path.front() != '/' || contents.path.find('\0') != std::string::npos)
        return std::nullopt;
    return contents;
}

} // namespace carbon
