// Pasteboard.cpp - NSPasteboard: named pasteboards of this process, their declared types and typed values.
#include <AppKit/NSPasteboard.h>

#include <CoreFoundation/CFNumber.h>

#include <atomic>
#include <unistd.h>

const NSPasteboardType NSStringPboardType = CFSTR("NSStringPboardType");
const NSPasteboardType NSFilenamesPboardType = CFSTR("NSFilenamesPboardType");
const CFStringRef NSGeneralPboard = CFSTR("Apple CFPasteboard general");
const CFStringRef NSFindPboard = CFSTR("Apple CFPasteboard find");

namespace {

// Name -> pasteboard; the table holds one reference to each.
CFMutableDictionaryRef pasteboardTable() {
    // Keys are retained but values are not, so the table's reference to each pasteboard is the one
    // taken at creation, given back only in releaseGlobally.
    static CFMutableDictionaryRef table =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                  nullptr); // lives as long as the process
    return table;
}

bool isString(CFTypeRef value) {
    return value && CFGetTypeID(value) == CFStringGetTypeID();
}

CFRetainPtr<CFMutableArrayRef> newTypeArray() {
    return adoptCF(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
}

// Appends to target a copy of each string in types that target does not already hold, keeping
// their order; non-strings and duplicates are skipped, so [A, B, A, 5] onto [B] gives [B, A].
void appendTypes(CFMutableArrayRef target, CFArrayRef types) {
    if (!types)
        return;
    for (CFIndex index = 0; index < CFArrayGetCount(types); ++index) {
        CFTypeRef type = CFArrayGetValueAtIndex(types, index);
        if (!isString(type) || CFArrayContainsValue(target, CFRangeMake(0, CFArrayGetCount(target)), type))
            continue;
        CFRetainPtr<CFStringRef> copy = adoptCF(CFStringCreateCopy(nullptr, static_cast<CFStringRef>(type)));
        CFArrayAppendValue(target, copy.get());
    }
}

} // namespace

NSPasteboard::NSPasteboard(CFStringRef name)
    : m_name(adoptCF(CFStringCreateCopy(nullptr, name))), m_types(newTypeArray()),
      m_values(adoptCF(CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                 &kCFTypeDictionaryValueCallBacks))) {}

// Names must be non-empty strings. While a name stays in the table it gives the same pasteboard
// every time, and each returned NSRef adds its own reference on top of the table's.
NSRef<NSPasteboard> NSPasteboard::pasteboardWithName(CFStringRef name) {
    if (!isString(name) || CFStringGetLength(name) == 0)
        return nullptr;
    CFMutableDictionaryRef table = pasteboardTable();
    if (auto* existing = static_cast<NSPasteboard*>(const_cast<void*>(CFDictionaryGetValue(table, name))))
        return NSRef<NSPasteboard>(existing);
    auto* pasteboard = new NSPasteboard(name);
    // The key is the pasteboard's own copy of the name, not the caller's string.
    CFDictionarySetValue(table, pasteboard->name(), pasteboard); // the table takes the first reference
    return NSRef<NSPasteboard>(pasteboard);
}

// Names combine the process id with a rising counter; a name already in the table is skipped and
// the next number tried.
NSRef<NSPasteboard> NSPasteboard::pasteboardWithUniqueName() {
    static std::atomic<unsigned long> counter{0};
    while (true) {
        CFRetainPtr<CFStringRef> name = adoptCF(CFStringCreateWithFormat(
            nullptr, nullptr, CFSTR("macplatform unique pasteboard %d-%lu"), int(getpid()), ++counter));
        if (!CFDictionaryContainsKey(pasteboardTable(), name.get()))
            return pasteboardWithName(name.get());
    }
}

void NSPasteboard::releaseGlobally() {
    CFMutableDictionaryRef table = pasteboardTable();
    // Does nothing unless the table holds this very object under its name, so a second call does
    // not release the table's reference again.
    if (CFDictionaryGetValue(table, m_name.get()) != this)
        return;
    CFDictionaryRemoveValue(table, m_name.get());
    release(); // the table's reference
}

// Declaring replaces the type list, drops every stored value and raises the change count, from 4
// to 5 say, which it returns; addTypes keeps the values and the count.
NSInteger NSPasteboard::declareTypes(CFArrayRef newTypes, const void* owner) {
    m_types = newTypeArray();
    CFDictionaryRemoveAllValues(m_values.get());
    appendTypes(m_types.get(), newTypes);
    m_owner = owner;
    return ++m_changeCount;
}

NSInteger NSPasteboard::addTypes(CFArrayRef newTypes, const void* owner) {
    appendTypes(m_types.get(), newTypes);
    m_owner = owner;
    return m_changeCount;
}

// Declaring no types with no owner empties the pasteboard and raises the change count.
NSInteger NSPasteboard::clearContents() {
    return declareTypes(nullptr, nullptr);
}

CFRetainPtr<CFArrayRef> NSPasteboard::types() const {
    return adoptCF(static_cast<CFArrayRef>(CFArrayCreateCopy(nullptr, m_types.get())));
}

// Returns the first of the caller's types, in the caller's order, that is declared here, or null.
CFStringRef NSPasteboard::availableTypeFromArray(CFArrayRef types) const {
    if (!types)
        return nullptr;
    CFRange declared = CFRangeMake(0, CFArrayGetCount(m_types.get()));
    for (CFIndex index = 0; index < CFArrayGetCount(types); ++index) {
        CFTypeRef type = CFArrayGetValueAtIndex(types, index);
        if (isString(type) && CFArrayContainsValue(m_types.get(), declared, type))
            return static_cast<CFStringRef>(type);
    }
    return nullptr;
}

// A value is stored only under a type already declared; setting it again replaces the earlier
// value.
bool NSPasteboard::setValue(CFTypeRef value, NSPasteboardType type) {
    if (!value || !isString(type) ||
        !CFArrayContainsValue(m_types.get(), CFRangeMake(0, CFArrayGetCount(m_types.get())), type))
        return false;
    CFDictionarySetValue(m_values.get(), type, value);
    return true;
}

bool NSPasteboard::setString(CFStringRef string, NSPasteboardType type) {
    if (!isString(string))
        return false;
    CFRetainPtr<CFStringRef> copy = adoptCF(CFStringCreateCopy(nullptr, string));
    return setValue(copy.get(), type);
}

bool NSPasteboard::setData(CFDataRef data, NSPasteboardType type) {
    if (!data || CFGetTypeID(data) != CFDataGetTypeID())
        return false;
    CFRetainPtr<CFDataRef> copy = adoptCF(CFDataCreateCopy(nullptr, data));
    return setValue(copy.get(), type);
}

bool NSPasteboard::setPropertyList(CFPropertyListRef propertyList, NSPasteboardType type) {
    if (!propertyList)
        return false;
    // The deep copy keeps later changes to the caller's containers out of the pasteboard; a list
    // that cannot be copied fails.
    CFRetainPtr<CFPropertyListRef> copy =
        adoptCF(CFPropertyListCreateDeepCopy(nullptr, propertyList, kCFPropertyListImmutable));
    return copy && setValue(copy.get(), type);
}

CFTypeRef NSPasteboard::valueForType(NSPasteboardType type) const {
    if (!isString(type))
        return nullptr;
    return CFDictionaryGetValue(m_values.get(), type);
}

// Data is read as UTF-8 text; other kinds of value, such as property lists, give null.
CFRetainPtr<CFStringRef> NSPasteboard::stringForType(NSPasteboardType type) const {
    CFTypeRef value = valueForType(type);
    if (isString(value))
        return retainPtr(static_cast<CFStringRef>(value));
    if (value && CFGetTypeID(value) == CFDataGetTypeID()) {
        auto data = static_cast<CFDataRef>(value);
        return adoptCF(CFStringCreateWithBytes(nullptr, CFDataGetBytePtr(data), CFDataGetLength(data),
                                               kCFStringEncodingUTF8, false));
    }
    return nullptr;
}

CFRetainPtr<CFDataRef> NSPasteboard::dataForType(NSPasteboardType type) const {
    CFTypeRef value = valueForType(type);
    if (!value)
        return nullptr;
    if (CFGetTypeID(value) == CFDataGetTypeID())
        return retainPtr(static_cast<CFDataRef>(value));
    if (isString(value))
        return adoptCF(CFStringCreateExternalRepresentation(nullptr, static_cast<CFStringRef>(value),
                                                            kCFStringEncodingUTF8, 0));
    // Values that are neither data nor strings are encoded as an XML property list.
    return adoptCF(CFPropertyListCreateData(nullptr, value, kCFPropertyListXMLFormat_v1_0, 0, nullptr));
}

CFRetainPtr<CFPropertyListRef> NSPasteboard::propertyListForType(NSPasteboardType type) const {
    CFTypeRef value = valueForType(type);
    if (!value)
        return nullptr;
    // Stored data is parsed as a property list; data that does not parse gives null.
    if (CFGetTypeID(value) == CFDataGetTypeID())
        return adoptCF(CFPropertyListCreateWithData(nullptr, static_cast<CFDataRef>(value),
                                                    kCFPropertyListImmutable, nullptr, nullptr));
    return retainPtr(value);
}
