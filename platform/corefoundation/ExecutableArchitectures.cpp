// ExecutableArchitectures.cpp - reads ELF and Mach-O headers, never beyond the bytes the file has.
#include "corefoundation/ExecutableArchitectures.h"
#include "corefoundation/BundleObject.h"

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFNumber.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cf {

namespace {

// Mach-O cputype values (which the kCFBundleExecutableArchitecture constants equal).
constexpr SInt32 kCPUTypeI386 = 0x00000007;
constexpr SInt32 kCPUTypeX86_64 = 0x01000007;
constexpr SInt32 kCPUTypePPC = 0x00000012;
constexpr SInt32 kCPUTypePPC64 = 0x01000012;
constexpr SInt32 kCPUTypeARM64 = 0x0100000c;

// ELF e_machine values.
constexpr UInt16 kEM386 = 3;
constexpr UInt16 kEMPPC = 20;
constexpr UInt16 kEMPPC64 = 21;
constexpr UInt16 kEMX86_64 = 62;
constexpr UInt16 kEMAArch64 = 183;

// These are the magics as read big-endian from the first four bytes; the cigam values are the same
// magics stored in the other byte order, which marks a little-endian header.
constexpr UInt32 kMachMagic32 = 0xfeedface;
constexpr UInt32 kMachMagic64 = 0xfeedfacf;
constexpr UInt32 kMachCigam32 = 0xcefaedfe;
constexpr UInt32 kMachCigam64 = 0xcffaedfe;
constexpr UInt32 kFatMagic = 0xcafebabe;
constexpr UInt32 kFatMagic64 = 0xcafebabf;
// More slices than this is not a universal binary (Java class files share the magic and have
// their version, 45 and up, where the slice count would be).
constexpr UInt32 kMaxFatSlices = 30;

// Sizes of one slice entry in a universal header; the table of entries follows the eight bytes of
// magic and slice count.
constexpr size_t kFatArchSize = 20;
constexpr size_t kFatArch64Size = 32;
// Enough to hold every header this file reads.
constexpr size_t kBytesToRead = 8 + kMaxFatSlices * kFatArch64Size;

// Reads count bytes (at most eight) most significant first, so {0x01, 0x02} gives 0x0102;
// readLittle gives 0x0201 for the same bytes.
UInt64 readBig(const UInt8* bytes, size_t count) {
    UInt64 value = 0;
    for (size_t i = 0; i < count; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

UInt64 readLittle(const UInt8* bytes, size_t count) {
    UInt64 value = 0;
    for (size_t i = count; i > 0; --i)
        value = (value << 8) | bytes[i - 1];
    return value;
}

// Byte 4 is the class (1 for 32-bit, 2 for 64-bit, with headers of 52 and 64 bytes) and byte 5 is
// the byte order (1 little-endian, 2 big-endian); e_machine is at offset 18 in both classes. An
// unknown class or a buffer shorter than its header gives nullopt, and a known header with an
// unlisted machine gives an empty list.
std::optional<std::vector<SInt32>> elfArchitectures(const UInt8* bytes, size_t size) {
    constexpr size_t kClassOffset = 4, kDataOffset = 5, kMachineOffset = 18;
    UInt8 elfClass = size > kClassOffset ? bytes[kClassOffset] : 0;
    size_t headerSize = elfClass == 1 ? 52 : elfClass == 2 ? 64 : 0;
    if (headerSize == 0 || size < headerSize)
        return std::nullopt;
    UInt8 byteOrder = bytes[kDataOffset];
    if (byteOrder != 1 && byteOrder != 2)
        return std::nullopt;
    auto machine = static_cast<UInt16>(byteOrder == 1 ? readLittle(bytes + kMachineOffset, 2)
                                                      : readBig(bytes + kMachineOffset, 2));
    switch (machine) {
    case kEM386:
        return std::vector<SInt32>{kCPUTypeI386};
    case kEMX86_64:
        return std::vector<SInt32>{kCPUTypeX86_64};
    case kEMPPC:
        return std::vector<SInt32>{kCPUTypePPC};
    case kEMPPC64:
        return std::vector<SInt32>{kCPUTypePPC64};
    case kEMAArch64:
        return std::vector<SInt32>{kCPUTypeARM64};
    default:
        return std::vector<SInt32>{};
    }
}

// The magic sets word size and byte order. The 64-bit header is 32 bytes and the 32-bit one 28,
// and cputype is always the four bytes after the magic.
std::optional<std::vector<SInt32>> thinMachOArchitectures(const UInt8* bytes, size_t size, UInt32 magic) {
    bool is64 = magic == kMachMagic64 || magic == kMachCigam64;
    bool bigEndian = magic == kMachMagic32 || magic == kMachMagic64;
    size_t headerSize = is64 ? 32 : 28;
    if (size < headerSize)
        return std::nullopt;
    auto cpuType = static_cast<SInt32>(bigEndian ? readBig(bytes + 4, 4) : readLittle(bytes + 4, 4));
    return std::vector<SInt32>{cpuType};
}

// The universal header is big-endian whatever the slices hold. A count of zero or above
// kMaxFatSlices is refused before the table size is computed, so 8 + count * entrySize is at most
// 968, the size of the buffer the path overload reads.
std::optional<std::vector<SInt32>> fatArchitectures(const UInt8* bytes, size_t size, UInt64 fileSize,
                                                    UInt32 magic) {
    if (size < 8)
        return std::nullopt;
    auto sliceCount = static_cast<UInt32>(readBig(bytes + 4, 4));
    if (sliceCount == 0 || sliceCount > kMaxFatSlices)
        return std::nullopt;
    size_t entrySize = magic == kFatMagic64 ? kFatArch64Size : kFatArchSize;
    if (size < 8 + sliceCount * entrySize)
        return std::nullopt;
    std::vector<SInt32> architectures;
    for (UInt32 i = 0; i < sliceCount; ++i) {
        const UInt8* entry = bytes + 8 + i * entrySize;
        auto cpuType = static_cast<SInt32>(readBig(entry, 4));
        UInt64 offset = magic == kFatMagic64 ? readBig(entry + 8, 8) : readBig(entry + 8, 4);
        UInt64 sliceSize = magic == kFatMagic64 ? readBig(entry + 16, 8) : readBig(entry + 12, 4);
        // Never computes offset + sliceSize, so it cannot overflow: with fileSize 1000, offset 900
        // and size 200, the check 200 > 100 refuses the slice.
        if (offset > fileSize || sliceSize > fileSize - offset)
            return std::nullopt; // a slice cut off by the end of the file
        architectures.push_back(cpuType);
    }
    return architectures;
}

} // namespace

// Tests the ELF signature first, then the Mach-O magics; a null pointer or fewer than four bytes
// gives nullopt.
std::optional<std::vector<SInt32>> executableArchitectures(const UInt8* bytes, size_t size, UInt64 fileSize) {
    if (!bytes || size < 4)
        return std::nullopt;
    if (bytes[0] == 0x7f && bytes[1] == 'E' && bytes[2] == 'L' && bytes[3] == 'F')
        return elfArchitectures(bytes, size);
    auto magic = static_cast<UInt32>(readBig(bytes, 4));
    switch (magic) {
    case kMachMagic32:
    case kMachMagic64:
    case kMachCigam32:
    case kMachCigam64:
        return thinMachOArchitectures(bytes, size, magic);
    case kFatMagic:
    case kFatMagic64:
        return fatArchitectures(bytes, size, fileSize, magic);
    default:
        return std::nullopt;
    }
}

std::optional<std::vector<SInt32>> executableArchitectures(const std::string& path) {
    // Only regular files go on to be read: a directory or device that opens still gives nullopt.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    UInt8 buffer[kBytesToRead];
    size_t filled = 0;
    // Reads up to kBytesToRead bytes, retrying on EINTR and stopping at end of file or on another
    // error. A shorter file only leaves filled smaller, since each parser checks the size it
    // needs. The full size from fstat is passed on, so slice bounds are checked against the whole
    // file rather than the buffer.
    while (filled < sizeof buffer) {
        ssize_t got = ::read(fd, buffer + filled, sizeof buffer - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        filled += static_cast<size_t>(got);
    }
    ::close(fd);
    return executableArchitectures(buffer, filled, static_cast<UInt64>(info.st_size));
}

} // namespace cf

extern "C" {

// Returns a new array that the caller owns. It is NULL for a non-bundle, a bundle without an
// executable path, or an unrecognized file; an ELF of an unknown machine gives an empty array.
CFArrayRef CFBundleCopyExecutableArchitectures(CFBundleRef bundle) {
    if (!cf::isType(bundle, cf::kBundleTypeID))
        return nullptr;
    auto path = bundle->executablePath();
    if (!path)
        return nullptr;
    auto architectures = cf::executableArchitectures(*path);
    if (!architectures)
        return nullptr;
    CFMutableArrayRef result = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    for (SInt32 architecture : *architectures) {
        CFNumberRef number = CFNumberCreate(nullptr, kCFNumberSInt32Type, &architecture);
        CFArrayAppendValue(result, number);
        // The array retained the number on append, so this drops the creation reference.
        CFRelease(number);
    }
    return result;
}

} // extern "C"
