// ContextTestSupport.cpp - provider script records for tests and readers of context descriptors.
#include "ContextTestSupport.h"

#include <AE/AEDescOwner.h>
#include <Carbon/Files.h>
#include <CoreFoundation/CFString.h>

#include <cstring>

namespace contexttest {

ContextScriptInfo* addScript(ContextScriptInfo*& chain, const std::filesystem::path& file,
                             const std::string& name, const std::string& source) {
    // If no FSRef can be made, it returns null and leaves the chain as it was; otherwise the
    // record is prepended and `chain` is updated in place.
    testsupport::writeFile(file, source);
    FSRef ref;
    if (FSPathMakeRef(reinterpret_cast<const UInt8*>(file.c_str()), &ref, nullptr) != noErr)
        return nullptr;
    chain = AddScriptToChain(
        chain, CFStringCreateWithCString(kCFAllocatorDefault, name.c_str(), kCFStringEncodingUTF8), &ref);
    return chain;
}

std::vector<UInt8> bytesOf(const AEDesc& desc) {
    std::vector<UInt8> bytes(static_cast<size_t>(AEGetDescDataSize(&desc)));
    // AEGetDescData is called only for a non-empty descriptor, so an empty one gives an empty
    // vector.
    if (!bytes.empty())
        AEGetDescData(&desc, bytes.data(), static_cast<Size>(bytes.size()));
    return bytes;
}

std::u16string unitsOf(const AEDesc& desc) {
    std::vector<UInt8> bytes = bytesOf(desc);
    // An odd trailing byte is dropped: 5 bytes give 2 units.
    std::u16string units(bytes.size() / 2, u'\0');
    std::memcpy(units.data(), bytes.data(), units.size() * 2);
    return units;
}

std::vector<std::string> aliasPathsIn(const AEDesc& list) {
    std::vector<std::string> paths;
    long count = 0;
    AECountItems(&list, &count);
    // AE list indices start at 1.
    for (long index = 1; index <= count; ++index) {
        DescType type = typeNull;
        Size size = 0;
        AESizeOfNthItem(&list, index, &type, &size);
        if (type != typeAlias) {
            // A marker is kept for each non-alias item, so the positions of later items still
            // match the list.
            paths.push_back("<not an alias>");
            continue;
        }
        AEDescOwner path;
        // Each alias item is coerced to UTF-8 text to get its path; errors are ignored, so a
        // failed coercion gives an empty string.
        AEGetNthDesc(&list, index, typeUTF8Text, nullptr, path.initializeInto());
        std::vector<UInt8> bytes = bytesOf(*path.get());
        paths.emplace_back(bytes.begin(), bytes.end());
    }
    return paths;
}

std::vector<UInt8> hostBytes(const std::u16string& units) {
    std::vector<UInt8> bytes(units.size() * 2);
    std::memcpy(bytes.data(), units.data(), bytes.size());
    return bytes;
}

} // namespace contexttest
