// RecordFields.h - typed reads of dictionary fields, where a value of the wrong type counts as absent.
#pragma once

#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFString.h>

namespace keyvane {

// The value for the key when it is of the given type, else null. Borrowed.
inline CFTypeRef fieldOfType(CFDictionaryRef record, CFStringRef key, CFTypeID type) {
    CFTypeRef value = CFDictionaryGetValue(record, key);
    return value && CFGetTypeID(value) == type ? value : nullptr;
}

inline CFStringRef stringField(CFDictionaryRef record, CFStringRef key) {
    return static_cast<CFStringRef>(fieldOfType(record, key, CFStringGetTypeID()));
}

inline CFNumberRef numberField(CFDictionaryRef record, CFStringRef key) {
    return static_cast<CFNumberRef>(fieldOfType(record, key, CFNumberGetTypeID()));
}

// The element at the index when it is a dictionary, else null. Borrowed.
inline CFDictionaryRef dictionaryAt(CFArrayRef list, CFIndex index) {
    CFTypeRef element = CFArrayGetValueAtIndex(list, index);
    return element && CFGetTypeID(element) == CFDictionaryGetTypeID() ? static_cast<CFDictionaryRef>(element)
                                                                      : nullptr;
}

// Exact comparison: case-sensitive and literal, the same answer as CFStringCompare without option
// flags, without preparing the strings for ordering.
inline bool stringsEqual(CFStringRef a, CFStringRef b) {
    return a && b && CFEqual(a, b);
}

} // namespace keyvane
