// ExecutableArchitectureTests.cpp - architectures read from ELF, thin and universal Mach-O headers.
#include "CraftedBundle.h"

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFNumber.h>

#include <gtest/gtest.h>

#include <vector>

namespace fs = std::filesystem;
using namespace bundletest;
using testsupport::TempHome;

namespace {

using Bytes = std::string;

// Writes the low `count` bytes of value with the most significant byte first, zero-extending the
// buffer if it is short. Example: 0x0102 with count 2 writes 01 02. putLittle below writes the
// same bytes as 02 01.
void putBig(Bytes& bytes, size_t offset, UInt64 value, size_t count) {
    if (bytes.size() < offset + count)
        bytes.resize(offset + count, '\0');
    for (size_t i = 0; i < count; ++i)
        bytes[offset + i] = static_cast<char>(value >> (8 * (count - 1 - i)));
}

void putLittle(Bytes& bytes, size_t offset, UInt64 value, size_t count) {
    if (bytes.size() < offset + count)
        bytes.resize(offset + count, '\0');
    for (size_t i = 0; i < count; ++i)
        bytes[offset + i] = static_cast<char>(value >> (8 * i));
}

// Builds only the ELF identification and the machine field. Byte 4 chooses 32- or 64-bit and byte
// 5 the byte order; the machine field at offset 18 is written in that byte order. The header is 52
// or 64 bytes, and everything else stays zero.
Bytes elfHeader(bool is64, bool bigEndian, UInt16 machine) {
    Bytes bytes(is64 ? 64 : 52, '\0');
    bytes[0] = 0x7f;
    bytes[1] = 'E';
    bytes[2] = 'L';
    bytes[3] = 'F';
    bytes[4] = is64 ? 2 : 1;
    bytes[5] = bigEndian ? 2 : 1;
    bytes[6] = 1;
    if (bigEndian)
        putBig(bytes, 18, machine, 2);
    else
        putLittle(bytes, 18, machine, 2);
    return bytes;
}

// Only the magic and the CPU type at offset 4 are set, in the chosen byte order. The header is 28
// or 32 bytes, and the rest stays zero.
Bytes thinMachO(bool is64, bool bigEndian, UInt32 cpuType) {
    Bytes bytes(is64 ? 32 : 28, '\0');
    UInt32 magic = is64 ? 0xfeedfacf : 0xfeedface;
    if (bigEndian) {
        putBig(bytes, 0, magic, 4);
        putBig(bytes, 4, cpuType, 4);
    } else {
        putLittle(bytes, 0, magic, 4);
        putLittle(bytes, 4, cpuType, 4);
    }
    return bytes;
}

// A universal file whose slices (thin headers) follow the table, each at a 4096-byte boundary.
Bytes fatMachO(bool fat64, const std::vector<UInt32>& cpuTypes) {
    Bytes bytes;
    // The universal header and its table are always written big-endian, whatever the byte order of
    // the slices.
    putBig(bytes, 0, fat64 ? 0xcafebabf : 0xcafebabe, 4);
    putBig(bytes, 4, cpuTypes.size(), 4);
    size_t entrySize = fat64 ? 32 : 20;
    for (size_t i = 0; i < cpuTypes.size(); ++i) {
        size_t entry = 8 + i * entrySize;
        // Example for two CPU types in 32-bit form: table entries start at 8 and 28, and the
        // slices start at 4096 and 8192. Both slices are 28 bytes, so the file ends at 8220.
        UInt64 offset = 4096 * (i + 1);
        putBig(bytes, entry, cpuTypes[i], 4);
        putBig(bytes, entry + 4, 3, 4);
        if (fat64) {
            putBig(bytes, entry + 8, offset, 8);
            putBig(bytes, entry + 16, 28, 8);
            putBig(bytes, entry + 24, 12, 4);
        } else {
            putBig(bytes, entry + 8, offset, 4);
            putBig(bytes, entry + 12, 28, 4);
            putBig(bytes, entry + 16, 12, 4);
        }
        // Bit 0x01000000 of the CPU type decides whether the slice is a 32- or a 64-bit thin
        // header. Every slice is little-endian.
        Bytes slice = thinMachO(cpuTypes[i] & 0x01000000, false, cpuTypes[i]);
        // The resize pads with zeros up to the slice's offset before the slice is appended, so the
        // table's offset is exactly where the slice sits.
        bytes.resize(offset, '\0');
        bytes += slice;
    }
    return bytes;
}

// The architectures of a bundle whose executable holds `bytes`; nullopt for a NULL result.
std::optional<std::vector<SInt32>> architecturesOf(const TempHome& home, const std::string& name,
                                                   const Bytes& bytes) {
    // Each case gets its own folder, because bundles are shared per folder; reusing one would
    // return an earlier result.
    fs::path folder = home.root() / (name + ".plugin");
    layOut(folder, infoPlist("<key>CFBundleExecutable</key><string>exe</string>"), bytes);
    auto bundle = bundleAt(folder);
    auto architectures = adoptCF(CFBundleCopyExecutableArchitectures(bundle.get()));
    // A null result maps to nullopt, which keeps "unreadable" apart from an empty list.
    if (!architectures)
        return std::nullopt;
    std::vector<SInt32> values;
    for (CFIndex i = 0; i < CFArrayGetCount(architectures.get()); ++i) {
        SInt32 value = 0;
        EXPECT_TRUE(CFNumberGetValue(static_cast<CFNumberRef>(CFArrayGetValueAtIndex(architectures.get(), i)),
                                     kCFNumberSInt32Type, &value));
        values.push_back(value);
    }
    return values;
}

using Archs = std::vector<SInt32>;

} // namespace

TEST(ExecutableArchitectures, ReadsEveryKindOfHeader) {
    TempHome home;
    Bytes javaClass;
    putBig(javaClass, 0, 0xcafebabe, 4);
    putBig(javaClass, 4, 52, 4); // minor 0, major 52: not a slice count
    // The file is padded to 4096 zero bytes, so a rejection cannot come only from the file being
    // short.
    javaClass.resize(4096, '\0');

    struct Case {
        std::string name;
        Bytes bytes;
        std::optional<Archs> expected;
    };
    const std::vector<Case> cases = {
        {"elf32-i386", elfHeader(false, false, 3), Archs{kCFBundleExecutableArchitectureI386}},
        {"elf64-x86_64", elfHeader(true, false, 62), Archs{kCFBundleExecutableArchitectureX86_64}},
        {"elf32-ppc", elfHeader(false, true, 20), Archs{kCFBundleExecutableArchitecturePPC}},
        {"elf64-ppc64", elfHeader(true, true, 21), Archs{kCFBundleExecutableArchitecturePPC64}},
        {"elf64-arm64", elfHeader(true, false, 183), Archs{kCFBundleExecutableArchitectureARM64}},
        {"elf-riscv", elfHeader(true, false, 243), Archs{}},
        {"macho-ppc", thinMachO(false, true, 18), Archs{kCFBundleExecutableArchitecturePPC}},
        {"macho-i386", thinMachO(false, false, 7), Archs{kCFBundleExecutableArchitectureI386}},
        {"macho-x86_64", thinMachO(true, false, 0x01000007), Archs{kCFBundleExecutableArchitectureX86_64}},
        {"macho-ppc64", thinMachO(true, true, 0x01000012), Archs{kCFBundleExecutableArchitecturePPC64}},
        {"fat-x86_64-ppc", fatMachO(false, {0x01000007, 18}),
         Archs{kCFBundleExecutableArchitectureX86_64, kCFBundleExecutableArchitecturePPC}},
        {"fat64-i386-arm64", fatMachO(true, {7, 0x0100000c}),
         Archs{kCFBundleExecutableArchitectureI386, kCFBundleExecutableArchitectureARM64}},
        // Unreadable: cut short, or not an executable at all.
        {"empty", "", std::nullopt},
        {"elf-cut", elfHeader(true, false, 62).substr(0, 30), std::nullopt},
        {"macho-cut", thinMachO(true, false, 0x01000007).substr(0, 20), std::nullopt},
        {"fat-table-cut", fatMachO(false, {7, 18}).substr(0, 20), std::nullopt},
        {"fat-slice-cut", fatMachO(false, {7, 18}).substr(0, 4096 * 2 + 10), std::nullopt},
        {"java-class", javaClass, std::nullopt},
        {"script", "#!/bin/sh\necho hello\n", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(architecturesOf(home, c.name, c.bytes), c.expected);
    }
}

TEST(ExecutableArchitectures, NoExecutableMeansNoList) {
    TempHome home;
    fs::path noKey = home.root() / "NoKey.plugin";
    // Three ways to have no executable: no CFBundleExecutable key (even though a file is present),
    // a key with no file behind it, and a key naming a folder.
    layOut(noKey, infoPlist(""), Bytes("code"));
    EXPECT_EQ(CFBundleCopyExecutableArchitectures(bundleAt(noKey).get()), nullptr);
    fs::path noFile = home.root() / "NoFile.plugin";
    layOut(noFile, infoPlist("<key>CFBundleExecutable</key><string>exe</string>"));
    EXPECT_EQ(CFBundleCopyExecutableArchitectures(bundleAt(noFile).get()), nullptr);
    fs::path folderAsFile = home.root() / "Folder.plugin";
    layOut(folderAsFile, infoPlist("<key>CFBundleExecutable</key><string>exe</string>"));
    fs::create_directories(folderAsFile / "Contents/MacOS/exe");
    EXPECT_EQ(CFBundleCopyExecutableArchitectures(bundleAt(folderAsFile).get()), nullptr);
}

TEST(ExecutableArchitectures, ThisMachinesRealPlugIn) {
    // This plug-in is built for the machine running the tests, so it must list exactly one
    // architecture, the one this test was compiled for.
    auto bundle = bundleAt(testsupport::bundleDir() / "bundles-tests" / "TwoFactoryProbe.plugin");
    ASSERT_TRUE(bundle);
    auto architectures = adoptCF(CFBundleCopyExecutableArchitectures(bundle.get()));
    ASSERT_TRUE(architectures);
    ASSERT_EQ(CFArrayGetCount(architectures.get()), 1);
    SInt32 value = 0;
    CFNumberGetValue(static_cast<CFNumberRef>(CFArrayGetValueAtIndex(architectures.get(), 0)),
                     kCFNumberSInt32Type, &value);
#if defined(__x86_64__)
    EXPECT_EQ(value, kCFBundleExecutableArchitectureX86_64);
#elif defined(__i386__)
    EXPECT_EQ(value, kCFBundleExecutableArchitectureI386);
#elif defined(__aarch64__)
    EXPECT_EQ(value, kCFBundleExecutableArchitectureARM64);
#else
    // On other processors there is nothing to compare with, so the test is skipped after its
    // shared checks.
    GTEST_SKIP() << "no expectation for this machine";
#endif
}
