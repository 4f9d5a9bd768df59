// SymbolicHotKeys.cpp - CopySymbolicHotKeys: the desktop's key bindings and the platform's own list.
#include "carbon/DesktopKeyBindings.h"
#include "carbon/DisplaySession.h"
#include "carbon/SwayKeyBindings.h"

#include <Carbon/SymbolicHotKeys.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFPreferences.h>
#include <CoreFoundation/CFRetainPtr.h>

#include <new>

extern "C" {
// These are the dictionary keys of each hot key entry, exported with C linkage; each string has
// the same text as its constant's name.
const CFStringRef kHISymbolicHotKeyCode = CFSTR("kHISymbolicHotKeyCode");
const CFStringRef kHISymbolicHotKeyModifiers = CFSTR("kHISymbolicHotKeyModifiers");
const CFStringRef kHISymbolicHotKeyEnabled = CFSTR("kHISymbolicHotKeyEnabled");
}

namespace {

// Each binding becomes one dictionary holding its code and modifiers as SInt32 numbers and is
// always marked enabled. If any allocation fails, that binding is silently dropped.
void appendBinding(CFMutableArrayRef array, const carbon::DesktopKeyBinding& binding) {
    auto dictionary = adoptCF(CFDictionaryCreateMutable(nullptr, 3, &kCFTypeDictionaryKeyCallBacks,
                                                        &kCFTypeDictionaryValueCallBacks));
    if (!dictionary)
        return;
    SInt32 code = static_cast<SInt32>(binding.virtualKeyCode);
    SInt32 modifiers = static_cast<SInt32>(binding.modifiers);
    auto codeNumber = adoptCF(CFNumberCreate(nullptr, kCFNumberSInt32Type, &code));
    auto modifiersNumber = adoptCF(CFNumberCreate(nullptr, kCFNumberSInt32Type, &modifiers));
    if (!codeNumber || !modifiersNumber)
        return;
    CFDictionarySetValue(dictionary.get(), kHISymbolicHotKeyCode, codeNumber.get());
    CFDictionarySetValue(dictionary.get(), kHISymbolicHotKeyModifiers, modifiersNumber.get());
    CFDictionarySetValue(dictionary.get(), kHISymbolicHotKeyEnabled, kCFBooleanTrue);
    CFArrayAppendValue(array, dictionary.get());
}

// The dictionaries listed under "SymbolicHotKeys" of the platform's domain, as they are stored.
void appendConfiguredHotKeys(CFMutableArrayRef array) {
    CFStringRef domain = CFSTR("org.macplatform.system");
    // The domain is synchronised first, so values stored since the last read are seen. A missing
    // or non-array value adds nothing.
    CFPreferencesAppSynchronize(domain);
    auto value = adoptCF(CFPreferencesCopyAppValue(CFSTR("SymbolicHotKeys"), domain));
    if (!value || CFGetTypeID(value.get()) != CFArrayGetTypeID())
        return;
    auto list = static_cast<CFArrayRef>(value.get());
    for (CFIndex i = 0, count = CFArrayGetCount(list); i < count; ++i) {
        const void* element = CFArrayGetValueAtIndex(list, i);
        // Elements that are not dictionaries are skipped. Dictionaries are appended as stored,
        // without checking their keys.
        if (element && CFGetTypeID(element) == CFDictionaryGetTypeID())
            CFArrayAppendValue(array, element);
    }
}

} // namespace

// Entries come in this order: GNOME, Openbox (only with a configuration path), sway (only in a
// sway session), then the configured list, with no duplicates removed. The caller owns the
// immutable copy returned; on any failure the output stays null.
extern "C" OSStatus CopySymbolicHotKeys(CFArrayRef* outHotKeyArray) {
    if (!outHotKeyArray)
        return paramErr;
    *outHotKeyArray = nullptr;
    try {
        auto array = adoptCF(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
        if (!array)
            return memFullErr;
        for (const auto& binding : carbon::readGnomeKeyBindings())
            appendBinding(array.get(), binding);
        std::string openbox = carbon::openboxConfigurationPath();
        if (!openbox.empty()) {
            for (const auto& binding : carbon::readOpenboxKeyBindings(openbox))
                appendBinding(array.get(), binding);
        }
        if (carbon::displaySession() == carbon::DisplaySession::sway)
            for (const auto& binding : carbon::sway::readSwayKeyBindings())
                appendBinding(array.get(), binding);
        appendConfiguredHotKeys(array.get());
        *outHotKeyArray = CFArrayCreateCopy(nullptr, array.get());
        return *outHotKeyArray ? noErr : memFullErr;
    } catch (const std::bad_alloc&) {
        return memFullErr;
    }
}
