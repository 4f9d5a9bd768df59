// ServicesWire.cpp - encoding and checking the Services request and reply property lists.
#include "appkit/ServicesWire.h"

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFPropertyList.h>

namespace appkit {

namespace {

// Keys of the request dictionary (message, user data, types, contents) and of the reply dictionary
// (result, error).
const CFStringRef kMessageKey = CFSTR("NSMessage");
const CFStringRef kUserDataKey = CFSTR("NSUserData");
const CFStringRef kTypesKey = CFSTR("NSPasteboardTypes");
const CFStringRef kContentsKey = CFSTR("NSPasteboardContents");
const CFStringRef kResultKey = CFSTR("NSServiceResult");
const CFStringRef kErrorKey = CFSTR("NSServiceError");

bool isA(CFTypeRef value, CFTypeID type) {
    return value && CFGetTypeID(value) == type;
}

CFRetainPtr<CFMutableDictionaryRef> newDictionary() {
    return adoptCF(CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                             &kCFTypeDictionaryValueCallBacks));
}

// Both request and reply are written as binary property lists. readPropertyList accepts any
// property-list format.
CFRetainPtr<CFDataRef> binaryPropertyList(CFPropertyListRef propertyList) {
    return adoptCF(
        CFPropertyListCreateData(nullptr, propertyList, kCFPropertyListBinaryFormat_v1_0, 0, nullptr));
}

CFRetainPtr<CFPropertyListRef> readPropertyList(CFDataRef data) {
    if (!isA(data, CFDataGetTypeID()))
        return nullptr;
    return adoptCF(CFPropertyListCreateWithData(nullptr, data, kCFPropertyListImmutable, nullptr, nullptr));
}

} // namespace

// The buffer holds the largest possible UTF-8 size plus a terminator, and is then cut at the first
// NUL. A non-string input, or a failed conversion, gives an empty string.
std::string utf8String(CFStringRef string) {
    if (!isA(string, CFStringGetTypeID()))
        return {};
    CFIndex capacity =
        CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8) + 1;
    std::string buffer(size_t(capacity), '\0');
    if (!CFStringGetCString(string, buffer.data(), capacity, kCFStringEncodingUTF8))
        return {};
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return buffer;
}

CFRetainPtr<CFDataRef> createRequestData(CFStringRef message, CFStringRef userData,
                                         const NSPasteboard* pasteboard) {
    CFRetainPtr<CFMutableDictionaryRef> request = newDictionary();
    CFRetainPtr<CFMutableArrayRef> types = adoptCF(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
    CFRetainPtr<CFMutableDictionaryRef> contents = newDictionary();
    // A request without a string message is never built.
    if (!request || !types || !contents || !isA(message, CFStringGetTypeID()))
        return nullptr;
    CFDictionarySetValue(request.get(), kMessageKey, message);
    if (isA(userData, CFStringGetTypeID()))
        CFDictionarySetValue(request.get(), kUserDataKey, userData);
    if (pasteboard) {
        CFRetainPtr<CFArrayRef> declared = pasteboard->types();
        for (CFIndex index = 0; index < CFArrayGetCount(declared.get()); ++index) {
            auto type = static_cast<CFStringRef>(CFArrayGetValueAtIndex(declared.get(), index));
            // A string or a property list goes as itself; data as data.
            CFRetainPtr<CFPropertyListRef> value = pasteboard->propertyListForType(type);
            // A property list is preferred, with raw data as the fallback. A type with neither is
            // left out of both types and contents, so the two stay matched for parseRequestData.
            if (!value) {
                CFRetainPtr<CFDataRef> data = pasteboard->dataForType(type);
                value = retainPtr(static_cast<CFPropertyListRef>(data.get()));
            }
            if (!value)
                continue;
            CFArrayAppendValue(types.get(), type);
            CFDictionarySetValue(contents.get(), type, value.get());
        }
    }
    // Both keys are always written, even when empty or when there is no pasteboard, because
    // parseRequestData requires both.
    CFDictionarySetValue(request.get(), kTypesKey, types.get());
    CFDictionarySetValue(request.get(), kContentsKey, contents.get());
    return binaryPropertyList(request.get());
}

// Checks run in order, and the first failure sets problem and returns false. request is filled
// only on success.
bool parseRequestData(CFDataRef data, ServicesRequest& request, std::string& problem) {
    CFRetainPtr<CFPropertyListRef> root = readPropertyList(data);
    if (!isA(root.get(), CFDictionaryGetTypeID())) {
        problem = "not a property-list dictionary";
        return false;
    }
    auto dictionary = static_cast<CFDictionaryRef>(root.get());
    CFTypeRef message = CFDictionaryGetValue(dictionary, kMessageKey);
    CFTypeRef userData = CFDictionaryGetValue(dictionary, kUserDataKey);
    CFTypeRef types = CFDictionaryGetValue(dictionary, kTypesKey);
    CFTypeRef contents = CFDictionaryGetValue(dictionary, kContentsKey);
    // An empty message name is rejected as well as a missing one.
    if (!isA(message, CFStringGetTypeID()) || CFStringGetLength(static_cast<CFStringRef>(message)) == 0) {
        problem = "no message name";
        return false;
    }
    // Missing user data is allowed; user data that is present must be a string.
    if (userData && !isA(userData, CFStringGetTypeID())) {
        problem = "user data that is not a string";
        return false;
    }
    if (!isA(types, CFArrayGetTypeID()) || !isA(contents, CFDictionaryGetTypeID())) {
        problem = "no pasteboard types or contents";
        return false;
    }
    auto typeArray = static_cast<CFArrayRef>(types);
    for (CFIndex index = 0; index < CFArrayGetCount(typeArray); ++index) {
        if (!isA(CFArrayGetValueAtIndex(typeArray, index), CFStringGetTypeID())) {
            problem = "a pasteboard type that is not a string";
            return false;
        }
    }
    auto contentDictionary = static_cast<CFDictionaryRef>(contents);

    NSRef<NSPasteboard> pasteboard = NSPasteboard::pasteboardWithUniqueName();
    // The pasteboard gets a unique name and is released globally, so the provider works on a copy
    // that no other process sees.
    pasteboard->releaseGlobally(); // the request's own, seen by nobody else
    // All types are declared before any value is set. A declared type with no value stays
    // declared, with no contents.
    pasteboard->declareTypes(typeArray, nullptr);
    for (CFIndex index = 0; index < CFArrayGetCount(typeArray); ++index) {
        auto type = static_cast<CFStringRef>(CFArrayGetValueAtIndex(typeArray, index));
        CFTypeRef value = CFDictionaryGetValue(contentDictionary, type);
        if (!value)
            continue;
        // The kind of value chooses the setter: a string, data, or otherwise a general property
        // list.
        bool stored =
            isA(value, CFStringGetTypeID()) ? pasteboard->setString(static_cast<CFStringRef>(value), type)
            : isA(value, CFDataGetTypeID()) ? pasteboard->setData(static_cast<CFDataRef>(value), type)
                                            : pasteboard->setPropertyList(value, type);
        if (!stored) {
            problem = "a pasteboard value that cannot be stored";
            return false;
        }
    }
    // Every content key must belong to a declared type (keys of another kind count as undeclared).
    CFIndex matched = 0;
    for (CFIndex index = 0; index < CFArrayGetCount(typeArray); ++index)
        matched +=
            CFDictionaryContainsKey(contentDictionary, CFArrayGetValueAtIndex(typeArray, index)) ? 1 : 0;
    if (matched != CFDictionaryGetCount(contentDictionary)) {
        problem = "contents for undeclared pasteboard types";
        return false;
    }

    // Retained, so the strings outlive root, which is released on return.
    request.message = retainPtr(static_cast<CFStringRef>(message));
    // Missing user data stays null in the request.
    request.userData = retainPtr(static_cast<CFStringRef>(userData));
    request.pasteboard = std::move(pasteboard);
    return true;
}

CFRetainPtr<CFDataRef> createReplyData(bool performed, CFStringRef error) {
    CFRetainPtr<CFMutableDictionaryRef> reply = newDictionary();
    if (!reply)
        return nullptr;
    // The result is always written as a boolean. The error key appears only for a string error.
    CFDictionarySetValue(reply.get(), kResultKey, performed ? kCFBooleanTrue : kCFBooleanFalse);
    if (isA(error, CFStringGetTypeID()))
        CFDictionarySetValue(reply.get(), kErrorKey, error);
    return binaryPropertyList(reply.get());
}

bool parseReplyData(CFDataRef data, bool& performed, CFRetainPtr<CFStringRef>& error) {
    CFRetainPtr<CFPropertyListRef> root = readPropertyList(data);
    if (!isA(root.get(), CFDictionaryGetTypeID()))
        return false;
    auto dictionary = static_cast<CFDictionaryRef>(root.get());
    CFTypeRef result = CFDictionaryGetValue(dictionary, kResultKey);
    CFTypeRef message = CFDictionaryGetValue(dictionary, kErrorKey);
    // A reply without a boolean result, or with an error that is not a string, counts as
    // unreadable.
    if (!isA(result, CFBooleanGetTypeID()) || (message && !isA(message, CFStringGetTypeID())))
        return false;
    performed = CFBooleanGetValue(static_cast<CFBooleanRef>(result));
    // Set to null when the reply carries no error string.
    error = retainPtr(static_cast<CFStringRef>(message));
    return true;
}

} // namespace appkit
