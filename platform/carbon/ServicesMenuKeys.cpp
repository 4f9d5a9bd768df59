// ServicesMenuKeys.cpp - CopyServicesMenuCommandKeys: the key equivalents of the registered Services.
#include "carbon/ServicesRegistryFolder.h"

#include <Carbon/Menus.h>
#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFPropertyList.h>
#include <CoreFoundation/CFRetainPtr.h>
#include <CoreFoundation/CFURL.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <vector>

extern "C" {
// These are the keys of each dictionary that appendEntry builds; each CFSTR holds its own name as
// its text.
const CFStringRef kHIServicesMenuProviderName = CFSTR("kHIServicesMenuProviderName");
const CFStringRef kHIServicesMenuItemName = CFSTR("kHIServicesMenuItemName");
const CFStringRef kHIServicesMenuCharCode = CFSTR("kHIServicesMenuCharCode");
const CFStringRef kHIServicesMenuKeyModifiers = CFSTR("kHIServicesMenuKeyModifiers");
}

namespace {

namespace fs = std::filesystem;

// A null value is never of any type, so callers can pass dictionary lookups directly.
bool isA(CFTypeRef value, CFTypeID type) {
    return value && CFGetTypeID(value) == type;
}

// A value that is a string itself or a dictionary with the string under "default" (the localisable form
// of NSMenuItem and NSKeyEquivalent).
CFStringRef defaultString(CFTypeRef value) {
    if (isA(value, CFDictionaryGetTypeID()))
        value = CFDictionaryGetValue(static_cast<CFDictionaryRef>(value), CFSTR("default"));
    return isA(value, CFStringGetTypeID()) ? static_cast<CFStringRef>(value) : nullptr;
}

// Reads the whole file into memory before parsing. A file that is not a property list, or whose
// root is not a dictionary, yields null.
CFRetainPtr<CFDictionaryRef> readRecord(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return nullptr;
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto data = adoptCF(CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()),
                                     static_cast<CFIndex>(bytes.size())));
    if (!data)
        return nullptr;
    auto list = adoptCF(
        CFPropertyListCreateWithData(nullptr, data.get(), kCFPropertyListImmutable, nullptr, nullptr));
    if (!isA(list.get(), CFDictionaryGetTypeID()))
        return nullptr;
    return CFRetainPtr<CFDictionaryRef>(static_cast<CFDictionaryRef>(list.get()));
}

// The provider's name: its bundle's folder name without the extension.
CFRetainPtr<CFStringRef> providerName(CFDictionaryRef record) {
    // Example: an NSBundlePath of "/opt/Tools/Convert.app" loses its extension and yields
    // "Convert". A missing or non-string path gives no provider.
    CFTypeRef path = CFDictionaryGetValue(record, CFSTR("NSBundlePath"));
    if (!isA(path, CFStringGetTypeID()))
        return nullptr;
    auto url = adoptCF(
        CFURLCreateWithFileSystemPath(nullptr, static_cast<CFStringRef>(path), kCFURLPOSIXPathStyle, true));
    auto withoutExtension = url ? adoptCF(CFURLCreateCopyDeletingPathExtension(nullptr, url.get())) : nullptr;
    return withoutExtension ? adoptCF(CFURLCopyLastPathComponent(withoutExtension.get())) : nullptr;
}

// A Services key equivalent always holds Command; an upper-case letter adds Shift, as in menus.
SInt32 menuModifiersFor(CFStringRef character) {
    // Compares the string with its lower-cased copy: "K" differs from "k" and gets Shift. "k" and
    // "5" are unchanged and get no extra modifier. If the copy can't be made, no extra modifier is
    // added.
    auto lower = adoptCF(CFStringCreateMutableCopy(nullptr, 0, character));
    if (!lower)
        return kMenuNoModifiers;
    CFStringLowercase(lower.get(), nullptr);
    return CFStringCompare(lower.get(), character, 0) == kCFCompareEqualTo ? kMenuNoModifiers
                                                                           : kMenuShiftModifier;
}

void appendEntry(CFMutableArrayRef array, CFStringRef provider, CFDictionaryRef entry) {
    // Services without a non-empty key equivalent are left out entirely. A missing title or
    // provider only leaves that key out of the entry.
    CFStringRef character = defaultString(CFDictionaryGetValue(entry, CFSTR("NSKeyEquivalent")));
    if (!character || CFStringGetLength(character) == 0)
        return;
    auto dictionary = adoptCF(CFDictionaryCreateMutable(nullptr, 4, &kCFTypeDictionaryKeyCallBacks,
                                                        &kCFTypeDictionaryValueCallBacks));
    SInt32 modifiers = menuModifiersFor(character);
    auto modifiersNumber = adoptCF(CFNumberCreate(nullptr, kCFNumberSInt32Type, &modifiers));
    // If either object could not be created, the service is skipped rather than added half-built.
    if (!dictionary || !modifiersNumber)
        return;
    if (provider)
        CFDictionarySetValue(dictionary.get(), kHIServicesMenuProviderName, provider);
    if (CFStringRef title = defaultString(CFDictionaryGetValue(entry, CFSTR("NSMenuItem"))))
        CFDictionarySetValue(dictionary.get(), kHIServicesMenuItemName, title);
    CFDictionarySetValue(dictionary.get(), kHIServicesMenuCharCode, character);
    CFDictionarySetValue(dictionary.get(), kHIServicesMenuKeyModifiers, modifiersNumber.get());
    CFArrayAppendValue(array, dictionary.get());
}

void appendRegisteredServices(CFMutableArrayRef array) {
    std::error_code error;
    std::vector<fs::path> files;
    // An unreadable folder, or an error partway through, ends the listing quietly with whatever
    // files were found so far.
    for (fs::directory_iterator it(carbon::servicesRegistryFolder(), error), end; !error && it != end;
         it.increment(error)) {
        if (it->path().extension() == ".plist")
            files.push_back(it->path());
    }
    // Sorting by path makes the array's order depend on file names, not on directory order.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        auto record = readRecord(file);
        if (!record)
            continue;
        // Records without an NSServices array are skipped. Inside the array, only dictionary
        // entries are considered.
        CFTypeRef services = CFDictionaryGetValue(record.get(), CFSTR("NSServices"));
        if (!isA(services, CFArrayGetTypeID()))
            continue;
        auto provider = providerName(record.get());
        auto list = static_cast<CFArrayRef>(services);
        for (CFIndex i = 0, count = CFArrayGetCount(list); i < count; ++i) {
            CFTypeRef entry = CFArrayGetValueAtIndex(list, i);
            if (isA(entry, CFDictionaryGetTypeID()))
                appendEntry(array, provider.get(), static_cast<CFDictionaryRef>(entry));
        }
    }
}

} // namespace

extern "C" OSStatus CopyServicesMenuCommandKeys(CFArrayRef* outCommandKeyArray) {
    if (!outCommandKeyArray)
        return paramErr;
    *outCommandKeyArray = nullptr;
    try {
        auto array = adoptCF(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
        if (!array)
            return memFullErr;
        appendRegisteredServices(array.get());
        *outCommandKeyArray = CFArrayCreateCopy(nullptr, array.get());
        return *outCommandKeyArray ? noErr : memFullErr;
    } catch (const std::bad_alloc&) {
        return memFullErr;
    }
}
