// PropertyListCopy.cpp - deep copies of property lists with a chosen mutability.
#include <CoreFoundation/CFPropertyList.h>

#include "corefoundation/PlistNodeConversion.h"

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFDate.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFRetainPtr.h>
#include <CoreFoundation/CFString.h>

#include <vector>

namespace {

// Returns a +1 copy or NULL. `depth` counts the containers above `object`, and the root starts at
// 0.
CFTypeRef deepCopy(CFTypeRef object, CFOptionFlags mutability, int depth);

// Every item is copied before the array is made. If any item fails, the copies already made are
// released with `items` and NULL is returned, never a partial array.
CFTypeRef copyArray(CFArrayRef array, CFOptionFlags mutability, int depth) {
    CFIndex count = CFArrayGetCount(array);
    std::vector<CFRetainPtr<CFTypeRef>> items;
    items.reserve(static_cast<size_t>(count));
    for (CFIndex i = 0; i < count; ++i) {
        auto item = adoptCF(deepCopy(CFArrayGetValueAtIndex(array, i), mutability, depth + 1));
        if (!item)
            return nullptr;
        items.push_back(std::move(item));
    }
    // The array retains the raw pointers; the copies' own references go when `items` is destroyed
    // on return.
    if (mutability == kCFPropertyListImmutable) {
        std::vector<const void*> values;
        values.reserve(items.size());
        for (auto& item : items)
            values.push_back(item.get());
        return CFArrayCreate(nullptr, values.data(), count, &kCFTypeArrayCallBacks);
    }
    // Both mutable options give a mutable array.
    CFMutableArrayRef copy = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    for (auto& item : items)
        CFArrayAppendValue(copy, item.get());
    return copy;
}

// A key that is not a string makes the whole copy fail. Keys are always copied immutably, even
// with mutable leaves.
CFTypeRef copyDictionary(CFDictionaryRef dictionary, CFOptionFlags mutability, int depth) {
    CFIndex count = CFDictionaryGetCount(dictionary);
    std::vector<const void*> keys(static_cast<size_t>(count));
    std::vector<const void*> values(static_cast<size_t>(count));
    CFDictionaryGetKeysAndValues(dictionary, keys.data(), values.data());
    // The copy is built mutable; adoptCF releases it on any early return.
    auto copy = adoptCF(CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                  &kCFTypeDictionaryValueCallBacks));
    for (size_t i = 0; i < keys.size(); ++i) {
        if (CFGetTypeID(keys[i]) != CFStringGetTypeID())
            return nullptr;
        auto key = adoptCF(CFStringCreateCopy(nullptr, static_cast<CFStringRef>(keys[i])));
        auto value = adoptCF(deepCopy(values[i], mutability, depth + 1));
        if (!key || !value)
            return nullptr;
        CFDictionarySetValue(copy.get(), key.get(), value.get());
    }
    // For the immutable option, an immutable copy is returned and the mutable one is released by
    // adoptCF.
    if (mutability != kCFPropertyListImmutable)
        return copy.leakRef();
    return CFDictionaryCreateCopy(nullptr, copy.get());
}

// Any node deeper than the limit makes the whole copy NULL, which bounds the recursion.
CFTypeRef deepCopy(CFTypeRef object, CFOptionFlags mutability, int depth) {
    if (!object || depth > cf::plistnode::kMaxNestingDepth)
        return nullptr;
    // Only kCFPropertyListMutableContainersAndLeaves makes strings and data mutable.
    bool mutableLeaves = mutability == kCFPropertyListMutableContainersAndLeaves;
    CFTypeID type = CFGetTypeID(object);
    if (type == CFStringGetTypeID()) {
        auto string = static_cast<CFStringRef>(object);
        return mutableLeaves ? CFStringCreateMutableCopy(nullptr, 0, string)
                             : CFStringCreateCopy(nullptr, string);
    }
    if (type == CFDataGetTypeID()) {
        auto data = static_cast<CFDataRef>(object);
        return mutableLeaves ? CFDataCreateMutableCopy(nullptr, 0, data) : CFDataCreateCopy(nullptr, data);
    }
    // Numbers, booleans and dates cannot change, so sharing them is a copy.
    if (type == CFNumberGetTypeID() || type == CFBooleanGetTypeID() || type == CFDateGetTypeID())
        return CFRetain(object);
    if (type == CFArrayGetTypeID())
        return copyArray(static_cast<CFArrayRef>(object), mutability, depth);
    if (type == CFDictionaryGetTypeID())
        return copyDictionary(static_cast<CFDictionaryRef>(object), mutability, depth);
    // Any other type, including CFNull, is not a property list here and gives NULL.
    return nullptr;
}

} // namespace

// The allocator is ignored; the result is +1, or NULL for a NULL, non-property-list or too deeply
// nested input.
CFPropertyListRef CFPropertyListCreateDeepCopy(CFAllocatorRef, CFPropertyListRef propertyList,
                                               CFOptionFlags mutabilityOption) {
    return deepCopy(propertyList, mutabilityOption, 0);
}
