// PropertyList.cpp - reading and writing property lists in the XML and binary forms, through libplist.
#include <CoreFoundation/CFPropertyList.h>

#include "corefoundation/BinaryPlistScreen.h"
#include "corefoundation/PlistNodeConversion.h"
#include "corefoundation/PropertyListErrors.h"

#include <CoreFoundation/CFRetainPtr.h>

#include <plist/plist.h>

#include <cstdint>
#include <memory>

namespace {

// Frees a libplist node tree with plist_free, so the unique_ptr below releases a parsed or built
// root on every return path, the failing ones included.
struct NodeDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using NodePtr = std::unique_ptr<void, NodeDeleter>;

// Only XML and binary version 1.0 are handled; any other format makes writing fail and makes
// validation return false.
bool supportedFormat(CFPropertyListFormat format) {
    return format == kCFPropertyListXMLFormat_v1_0 || format == kCFPropertyListBinaryFormat_v1_0;
}

} // namespace

// The allocator is ignored. On failure *error gets a new Cocoa-domain error and NULL is returned.
CFPropertyListRef CFPropertyListCreateWithData(CFAllocatorRef, CFDataRef data, CFOptionFlags options,
                                               CFPropertyListFormat* format, CFErrorRef* error) {
    if (error)
        *error = nullptr;
    // A NULL data, or an object that is not CFData, counts as length 0 and so takes the same
    // corrupt-data error as empty data.
    CFIndex length = data && CFGetTypeID(data) == CFDataGetTypeID() ? CFDataGetLength(data) : 0;
    // libplist takes 32-bit sizes, so longer data is refused before the cast below; a buffer of
    // UINT32_MAX + 2 bytes would otherwise be read as 1 byte.
    if (length <= 0 || static_cast<uint64_t>(length) > UINT32_MAX) {
        cf::setPropertyListError(error, kCFPropertyListReadCorruptError,
                                 "The data is empty or too large to be a property list.");
        return nullptr;
    }
    auto bytes = reinterpret_cast<const char*>(CFDataGetBytePtr(data));
    auto size = static_cast<uint32_t>(length);
    // The format is decided from the bytes alone; anything not recognised as binary goes to the
    // XML parser.
    bool binary = plist_is_binary(bytes, size);
    plist_t parsed = nullptr;
    if (binary) {
        // When the screen refuses the binary bytes, `parsed` stays NULL and the call ends in the
        // same corrupt-format error as a failed parse.
        if (cf::plistnode::binaryStringsAreSafe(reinterpret_cast<const uint8_t*>(bytes), size))
            plist_from_bin(bytes, size, &parsed);
    } else
        plist_from_xml(bytes, size, &parsed);
    // Owning the tree here frees it whether or not the conversion below succeeds.
    NodePtr root(parsed);
    CFPropertyListRef result = root ? cf::plistnode::createFromNode(root.get(), options) : nullptr;
    if (!result) {
        cf::setPropertyListError(error, kCFPropertyListReadCorruptError,
                                 "The data couldn't be read because it isn't in the correct format.");
        return nullptr;
    }
    // The detected format is stored only on success.
    if (format)
        *format = binary ? kCFPropertyListBinaryFormat_v1_0 : kCFPropertyListXMLFormat_v1_0;
    return result;
}

// The allocator and options are ignored.
CFDataRef CFPropertyListCreateData(CFAllocatorRef, CFPropertyListRef propertyList,
                                   CFPropertyListFormat format, CFOptionFlags, CFErrorRef* error) {
    if (error)
        *error = nullptr;
    if (!supportedFormat(format)) {
        cf::setPropertyListError(error, kCFPropertyListWriteStreamError,
                                 "The property list format is not supported for writing.");
        return nullptr;
    }
    // A NULL node means the object has no libplist equivalent, so nothing is serialised.
    NodePtr root(cf::plistnode::createNode(propertyList));
    if (!root) {
        cf::setPropertyListError(error, kCFPropertyListWriteStreamError,
                                 "The object is not a property list that can be written.");
        return nullptr;
    }
    char* bytes = nullptr;
    uint32_t size = 0;
    if (format == kCFPropertyListXMLFormat_v1_0)
        plist_to_xml(root.get(), &bytes, &size);
    else
        plist_to_bin(root.get(), &bytes, &size);
    // CFDataCreate copies libplist's buffer, so the buffer is freed at once, with the free call
    // that matches the writer that made it.
    CFDataRef result = bytes ? CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes), size) : nullptr;
    if (format == kCFPropertyListXMLFormat_v1_0)
        plist_to_xml_free(bytes);
    else
        plist_to_bin_free(bytes);
    if (!result)
        cf::setPropertyListError(error, kCFPropertyListWriteStreamError,
                                 "The property list could not be serialised.");
    return result;
}

// Validity is judged by whether the object converts to a libplist node; the node is freed at once
// and nothing is serialised.
Boolean CFPropertyListIsValid(CFPropertyListRef plist, CFPropertyListFormat format) {
    if (!supportedFormat(format))
        return false;
    NodePtr root(cf::plistnode::createNode(plist));
    return root != nullptr;
}
