// PropertyListFuzzTests.cpp - damaged property lists (truncated, bits flipped) read as NULL or as a valid
// tree.
#include "SamplePropertyLists.h"

#include <TempHome.h>

#include <gtest/gtest.h>

#include <string>

using namespace storagetest;

namespace {

// Reads the bytes; whatever comes back must be a property list that can be written again.
void expectSafeRead(const std::string& bytes, const std::string& what) {
    // The read asks for mutable containers and leaves and passes no format or error out-argument.
    // A NULL result counts as a pass. A non-NULL result must pass the binary-format validity
    // check, so damage may be refused but must never yield a tree that cannot be written back.
    auto result = adoptCF(CFPropertyListCreateWithData(
        nullptr, makeData(bytes).get(), kCFPropertyListMutableContainersAndLeaves, nullptr, nullptr));
    if (result) {
        EXPECT_TRUE(CFPropertyListIsValid(result.get(), kCFPropertyListBinaryFormat_v1_0)) << what;
    }
}

// Tries every prefix from 0 bytes up to size-1, leaving out the intact file. Then each byte gets
// two XORs: one bit picked by position (byte 9 flips bit 1) and 0xFF. A 100-byte file gives 100 +
// 200 = 300 reads.
void damageEveryWay(const std::string& original, const std::string& name) {
    for (size_t length = 0; length < original.size(); ++length)
        expectSafeRead(original.substr(0, length), name + " cut to " + std::to_string(length));
    for (size_t i = 0; i < original.size(); ++i) {
        for (unsigned char mask :
             {static_cast<unsigned char>(1u << (i % 8)), static_cast<unsigned char>(0xFF)}) {
            std::string damaged = original;
            damaged[i] = static_cast<char>(damaged[i] ^ mask);
            expectSafeRead(damaged, name + " flipped at " + std::to_string(i));
        }
    }
}

std::string serialised(CFPropertyListFormat format) {
    auto bytes =
        adoptCF(CFPropertyListCreateData(nullptr, makeEveryTypeDictionary().get(), format, 0, nullptr));
    return bytesOf(bytes.get());
}

} // namespace

TEST(PropertyListFuzz, DamagedBinaryFilesNeverCrash) {
    damageEveryWay(serialised(kCFPropertyListBinaryFormat_v1_0), "binary");
}

TEST(PropertyListFuzz, DamagedXMLFilesNeverCrash) {
    damageEveryWay(serialised(kCFPropertyListXMLFormat_v1_0), "XML");
}

TEST(PropertyListFuzz, DamagedFilesWrittenByPlistutilNeverCrash) {
    testsupport::TempHome home;
    auto xml = home.root() / "made.plist";
    testsupport::writeFile(xml, serialised(kCFPropertyListXMLFormat_v1_0));
    auto binary = home.root() / "made.bplist";
    // The XML file is converted by the separate plistutil tool, so the damaged binary comes from
    // another writer. The paths are single-quoted so a space in the temporary root stays inside
    // one argument.
    testsupport::runCommand("plistutil -i '" + xml.string() + "' -o '" + binary.string() + "' -f bin");
    damageEveryWay(testsupport::readFile(binary), "plistutil binary");
}
