// PropertyListErrors.cpp - builds the CFError handed back by the property-list calls.
#include "corefoundation/PropertyListErrors.h"

#include <CoreFoundation/CFRetainPtr.h>
#include <CoreFoundation/CFString.h>

namespace cf {

// *error gets a +1 error that the caller owns.
void setPropertyListError(CFErrorRef* error, CFIndex code, const char* description) {
    if (!error)
        return;
    auto text = adoptCF(CFStringCreateWithCString(nullptr, description, kCFStringEncodingUTF8));
    const void* keys[] = {kCFErrorDescriptionKey};
    const void* values[] = {text.get()};
    // If the description could not be made into a string, the user info is left empty (count 0)
    // rather than holding NULL.
    auto userInfo =
        adoptCF(CFDictionaryCreate(nullptr, keys, values, text ? 1 : 0, &kCFTypeDictionaryKeyCallBacks,
                                   &kCFTypeDictionaryValueCallBacks));
    *error = CFErrorCreate(nullptr, kCFErrorDomainCocoa, code, userInfo.get());
}

} // namespace cf
