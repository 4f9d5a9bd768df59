// AliasRecordFormat.h - the byte layout of alias records: encoding and checked decoding (internal).
#pragma once

#include <MacTypes.h>

#include <optional>
#include <string>
#include <vector>

namespace carbon {

// What an alias record says about its target.
struct AliasContents {
    OSType userType = 0;
    bool isDirectory = false;
    UInt64 device = 0;
    UInt64 inode = 0;
    std::string path; // absolute
};

// Little-endian bytes: magic "KVal", version, flags, total size, path length, device, inode, user type,
// then the path bytes (no terminator).
std::vector<UInt8> encodeAlias(const AliasContents& contents);

// nullopt for bytes that are not a whole record of a known version (never reads past `size`).
std::optional<AliasContents> decodeAlias(const UInt8* bytes, size_t size);

// The record's own size from its header, or 0 when the header is malformed or cut short.
size_t recordedAliasSize(const UInt8* bytes, size_t size);

// Offset of the user type field, so it can be changed in place.
constexpr size_t kAliasUserTypeOffset = 32;

} // namespace carbon
