// ShortcutList.cpp - creating, reading, searching and appending shortcut records.
#include "ShortcutList.h"

#include "RecordFields.h"
#include "ShortcutKeys.h"

#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFRetainPtr.h>

using namespace keyvane;

namespace {

// The record keys, looked up once: CFSTR interns on every use, which dominates a walk of a long list.
struct RecordKeys {
    CFStringRef plugin = kShortcutPluginKey;
    CFStringRef submenu = kShortcutSubmenuKey;
    CFStringRef name = kShortcutNameKey;
    CFStringRef prefersText = kShortcutPrefersTextKey;
    CFStringRef keyChar = kShortcutKeyCharKey;
    CFStringRef modifiers = kShortcutModifiersKey;
    CFStringRef keyCode = kShortcutKeyCodeKey;
};

const RecordKeys& keys() {
    // A function-local static is built once, on first use, and is then shared by every later call.
    static const RecordKeys interned;
    return interned;
}

CFRetainPtr<CFNumberRef> makeNumber(SInt32 value) {
    // Null when the number cannot be created; callers test for this before storing or comparing.
    return adoptCF(CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &value));
}

// The record's command is (pluginName, submenuPath, itemName); compared in the order name, plug-in,
// submenu, a missing or mistyped field making the comparison fail.
bool isSameCommand(CFDictionaryRef record, CFStringRef pluginName, CFStringRef submenuPath,
                   CFStringRef itemName) {
    // Each field must be present, be a string and be exactly equal; a null argument never matches.
    return stringsEqual(stringField(record, keys().name), itemName) &&
           stringsEqual(stringField(record, keys().plugin), pluginName) &&
           stringsEqual(stringField(record, keys().submenu), submenuPath);
}

} // namespace

CFMutableArrayRef CreateShortcutList(void) {
    return CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
}

void FetchShortcutMenuItemData(CFArrayRef list, CFIndex index, CFStringRef* outPluginName,
                               CFStringRef* outSubmenuPath, CFStringRef* outItemName,
                               Boolean* outPrefersText) {
    CFDictionaryRef record = dictionaryAt(list, index);
    if (!record)
        return;
    // Each output is written only when its field exists with the right type, so a missing field
    // leaves the caller's preset value as it was. The strings are borrowed from the record, not
    // retained.
    if (CFStringRef plugin = stringField(record, keys().plugin); plugin && outPluginName)
        *outPluginName = plugin;
    if (CFStringRef submenu = stringField(record, keys().submenu); submenu && outSubmenuPath)
        *outSubmenuPath = submenu;
    if (CFStringRef name = stringField(record, keys().name); name && outItemName)
        *outItemName = name;
    // PREFERS_TEXT_CONTEXT is read only when it is a CFBoolean; a number stored under that key is
    // ignored.
    auto prefersText =
        static_cast<CFBooleanRef>(fieldOfType(record, keys().prefersText, CFBooleanGetTypeID()));
    if (prefersText && outPrefersText)
        *outPrefersText = CFBooleanGetValue(prefersText);
}

CFMutableDictionaryRef CreateShortcutKeyAndModifiersDictionary(CFStringRef keyName, SInt32 modifiers,
                                                               SInt32 keyCode) {
    CFMutableDictionaryRef record = CFDictionaryCreateMutable(
        kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    if (!record)
        return nullptr;
    if (keyName)
        CFDictionarySetValue(record, keys().keyChar, keyName);
    // A number that cannot be created leaves its key out of the record rather than failing the
    // whole record.
    if (auto number = makeNumber(modifiers))
        CFDictionarySetValue(record, keys().modifiers, number.get());
    if (auto number = makeNumber(keyCode))
        CFDictionarySetValue(record, keys().keyCode, number.get());
    return record;
}

void CopyShortcutKeyAndModifiers(CFDictionaryRef record, CFStringRef* outKeyName, SInt32* outModifiers,
                                 SInt32* outKeyCode) {
    // Outputs are reset first, so a null or partial record yields null and zeros for whatever is
    // missing.
    if (outKeyName)
        *outKeyName = nullptr;
    if (outModifiers)
        *outModifiers = 0;
    if (outKeyCode)
        *outKeyCode = 0;
    if (!record)
        return;
    if (CFStringRef keyName = stringField(record, keys().keyChar); keyName && outKeyName)
        *outKeyName = static_cast<CFStringRef>(CFRetain(keyName));
    if (CFNumberRef modifiers = numberField(record, keys().modifiers); modifiers && outModifiers)
        CFNumberGetValue(modifiers, kCFNumberSInt32Type, outModifiers);
    if (CFNumberRef keyCode = numberField(record, keys().keyCode); keyCode && outKeyCode)
        CFNumberGetValue(keyCode, kCFNumberSInt32Type, outKeyCode);
}

void FetchShortcutKeyAndModifiers(CFArrayRef list, CFIndex index, CFStringRef* outKeyName,
                                  SInt32* outModifiers, SInt32* outKeyCode) {
    CopyShortcutKeyAndModifiers(dictionaryAt(list, index), outKeyName, outModifiers, outKeyCode);
}

Boolean IsBoundKeyCombination(CFStringRef keyName, SInt32, SInt32 keyCode) {
    // Modifiers play no part. For example, key code 0 with key name "" is unbound, while key code
    // 0 with key name "A" is bound.
    return keyCode != 0 || (keyName && CFStringGetLength(keyName) > 0);
}

Boolean CopyShortcutHotKey(CFDictionaryRef record, SInt32* outModifiers, SInt32* outKeyCode) {
    SInt32 modifiers = 0;
    SInt32 keyCode = 0;
    CopyShortcutKeyAndModifiers(record, nullptr, &modifiers, &keyCode);
    if (outModifiers)
        *outModifiers = modifiers;
    if (outKeyCode)
        *outKeyCode = keyCode;
    // A record with no numeric KEYCODE field never counts as a hot key, whatever its KEYCHAR
    // holds; the outputs still receive the zeros or values read above.
    if (!record || !numberField(record, keys().keyCode))
        return false;
    return IsBoundKeyCombination(stringField(record, keys().keyChar), modifiers, keyCode);
}

Boolean FetchShortcutHotKey(CFArrayRef list, CFIndex index, SInt32* outModifiers, SInt32* outKeyCode) {
    return CopyShortcutHotKey(dictionaryAt(list, index), outModifiers, outKeyCode);
}

CFIndex FindShortcutForHotKey(CFArrayRef list, SInt32 modifiers, SInt32 keyCode, CFStringRef pluginName,
                              CFStringRef submenuPath, CFStringRef itemName) {
    CFRetainPtr<CFNumberRef> wantedModifiers = makeNumber(modifiers);
    CFRetainPtr<CFNumberRef> wantedKeyCode = makeNumber(keyCode);
    // A null list, or failure to create either number, reports no match.
    if (!list || !wantedModifiers || !wantedKeyCode)
        return -1;

    CFIndex count = CFArrayGetCount(list);
    for (CFIndex i = 0; i < count; ++i) {
        CFDictionaryRef record = dictionaryAt(list, i);
        if (!record)
            continue;
        CFTypeRef storedKeyCode = CFDictionaryGetValue(record, keys().keyCode);
        CFTypeRef storedModifiers = CFDictionaryGetValue(record, keys().modifiers);
        if (!storedKeyCode || !storedModifiers)
            continue;
        // CFEqual compares the numbers by value, so a record stored with another number type but
        // the same value still matches.
        if (!CFEqual(storedKeyCode, wantedKeyCode.get()) || !CFEqual(storedModifiers, wantedModifiers.get()))
            continue;
        // Code 0 without a key name is a record that was given no key.
        if (!CopyShortcutHotKey(record, nullptr, nullptr))
            continue;
        // A record with the same keys but the same command is not a conflict; the search goes on
        // and returns the first record that binds these keys to another command.
        if (!isSameCommand(record, pluginName, submenuPath, itemName))
            return i;
    }
    return -1;
}

Boolean HasConflictForHotKey(CFArrayRef list, SInt32 modifiers, SInt32 keyCode, CFStringRef pluginName,
                             CFStringRef submenuPath, CFStringRef itemName) {
    return FindShortcutForHotKey(list, modifiers, keyCode, pluginName, submenuPath, itemName) >= 0;
}

CFIndex FindShortcut(CFArrayRef list, CFStringRef pluginName, CFStringRef submenuPath, CFStringRef itemName,
                     CFStringRef* outKeyName, SInt32* outModifiers, SInt32* outKeyCode) {
    // Returns the first record of the command, copying its keys through
    // CopyShortcutKeyAndModifiers, so the key name the caller receives must be released.
    CFIndex count = CFArrayGetCount(list);
    for (CFIndex i = 0; i < count; ++i) {
        CFDictionaryRef record = dictionaryAt(list, i);
        if (record && isSameCommand(record, pluginName, submenuPath, itemName)) {
            CopyShortcutKeyAndModifiers(record, outKeyName, outModifiers, outKeyCode);
            return i;
        }
    }
    return -1;
}

void AddShortcut(CFMutableArrayRef list, CFStringRef pluginName, CFStringRef submenuPath,
                 CFStringRef itemName, CFStringRef keyName, SInt32 modifiers, SInt32 keyCode,
                 Boolean prefersText) {
    CFRetainPtr<CFMutableDictionaryRef> record = adoptCF(CFDictionaryCreateMutable(
        kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    if (!record)
        return;
    // The callers never pass null strings; should one slip through, the field is left out rather than
    // stored as a null value.
    auto setString = [&](CFStringRef key, CFStringRef value) {
        if (value)
            CFDictionarySetValue(record.get(), key, value);
    };
    setString(keys().plugin, pluginName);
    setString(keys().submenu, submenuPath);
    setString(keys().name, itemName);
    setString(keys().keyChar, keyName);
    if (auto number = makeNumber(modifiers))
        CFDictionarySetValue(record.get(), keys().modifiers, number.get());
    if (auto number = makeNumber(keyCode))
        CFDictionarySetValue(record.get(), keys().keyCode, number.get());
    // The prefers-text flag is always stored, as kCFBooleanTrue or kCFBooleanFalse, so
    // FetchShortcutMenuItemData finds a boolean in every record made here.
    CFDictionarySetValue(record.get(), keys().prefersText, prefersText ? kCFBooleanTrue : kCFBooleanFalse);
    // The array retains the record, and the local reference is released on return.
    CFArrayAppendValue(list, record.get());
}
