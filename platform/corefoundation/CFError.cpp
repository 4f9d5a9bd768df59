// CFError.cpp - error objects carrying a domain, a code and a details dictionary.
#include <CoreFoundation/CFError.h>
#include <CoreFoundation/CFString.h>

#include "corefoundation/CFRuntime.h"

// Domains are compared with CFEqual in equals, so any string with the same text as these constants
// matches them.
const CFErrorDomain kCFErrorDomainPOSIX = CFSTR("NSPOSIXErrorDomain");
const CFErrorDomain kCFErrorDomainOSStatus = CFSTR("NSOSStatusErrorDomain");
const CFErrorDomain kCFErrorDomainCocoa = CFSTR("NSCocoaErrorDomain");
const CFStringRef kCFErrorDescriptionKey = CFSTR("NSDescription");
const CFStringRef kCFErrorLocalizedDescriptionKey = CFSTR("NSLocalizedDescription");
const CFStringRef kCFErrorUnderlyingErrorKey = CFSTR("NSUnderlyingError");

struct __CFError final : cf::Object {
    // The domain is retained, but details is adopted as is: CFErrorCreate hands over its +1
    // reference, which the destructor releases.
    __CFError(CFErrorDomain errorDomain, CFIndex errorCode, CFDictionaryRef details)
        : domain(static_cast<CFStringRef>(CFRetain(errorDomain))), code(errorCode), userInfo(details) {}
    ~__CFError() override {
        CFRelease(domain);
        CFRelease(userInfo);
    }

    CFTypeID typeID() const override { return cf::kErrorTypeID; }
    bool equals(const cf::Object& other) const override {
        auto& that = static_cast<const __CFError&>(other);
        // Errors match on code, domain text and equal userInfo dictionaries.
        return code == that.code && CFEqual(domain, that.domain) && CFEqual(userInfo, that.userInfo);
    }
    // Hashing on the code alone stays consistent with equals, since equal errors always share a
    // code.
    CFHashCode hash() const override { return static_cast<CFHashCode>(code); }

    const CFStringRef domain;
    const CFIndex code;
    const CFDictionaryRef userInfo; // never NULL
};

CFTypeID CFErrorGetTypeID(void) {
    return cf::kErrorTypeID;
}

CFErrorRef CFErrorCreate(CFAllocatorRef, CFErrorDomain domain, CFIndex code, CFDictionaryRef userInfo) {
    if (!cf::isType(domain, CFStringGetTypeID()))
        return nullptr;
    // A given dictionary is copied immutably, so later changes to the caller's dictionary cannot
    // reach the error; otherwise an empty CF-typed dictionary keeps userInfo non-NULL.
    CFDictionaryRef details =
        userInfo ? CFDictionaryCreateCopy(nullptr, userInfo)
                 : CFDictionaryCreate(nullptr, nullptr, nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                      &kCFTypeDictionaryValueCallBacks);
    if (!details)
        return nullptr;
    return new __CFError(domain, code, details);
}

CFErrorDomain CFErrorGetDomain(CFErrorRef err) {
    return cf::isType(err, cf::kErrorTypeID) ? err->domain : nullptr;
}

CFIndex CFErrorGetCode(CFErrorRef err) {
    return cf::isType(err, cf::kErrorTypeID) ? err->code : 0;
}

CFDictionaryRef CFErrorCopyUserInfo(CFErrorRef err) {
    if (!cf::isType(err, cf::kErrorTypeID))
        return nullptr;
    // The caller receives its own +1 reference.
    CFRetain(err->userInfo);
    return err->userInfo;
}

CFStringRef CFErrorCopyDescription(CFErrorRef err) {
    if (!cf::isType(err, cf::kErrorTypeID))
        return nullptr;
    // The localized description wins over the plain one; a non-string value under either key is
    // skipped.
    for (CFStringRef key : {kCFErrorLocalizedDescriptionKey, kCFErrorDescriptionKey}) {
        CFTypeRef text = CFDictionaryGetValue(err->userInfo, key);
        if (cf::isType(text, CFStringGetTypeID())) {
            CFRetain(text);
            return static_cast<CFStringRef>(text);
        }
    }
    // Fallback text: kCFErrorDomainPOSIX with code 2 gives "The operation couldn't be completed.
    // (NSPOSIXErrorDomain error 2.)".
    return CFStringCreateWithFormat(nullptr, nullptr,
                                    CFSTR("The operation couldn't be completed. (%@ error %ld.)"),
                                    err->domain, static_cast<long>(err->code));
}
