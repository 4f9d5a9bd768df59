// KeyNames.cpp - key combinations as the user reads them: modifier words or glyphs followed by the key's
// name.
#include "KeyvaneController.h"

#include <AppKit/NSEvent.h>
#include <Carbon/Events.h>

namespace {

// Both display forms of one modifier, in the text form and the glyph form.
struct ModifierName {
    UInt32 flag;
    const char* word;
    UniChar glyph;
};

// The order in which both forms list the modifiers.
constexpr ModifierName kModifierNames[] = {
    {NSControlKeyMask, "Control+", u'^'},
    {NSAlternateKeyMask, "Option+", u'\u2325'},
    {NSShiftKeyMask, "Shift+", u'\u21E7'},
    {NSCommandKeyMask, "Command+", u'\u2318'},
};

struct ModifierBitPair {
    SInt32 carbon;
    UInt32 flag;
};

// This single table is read in both directions, so any bit missing here is lost both ways.
// alphaLock converts, but kModifierNames has no entry for it, so Caps Lock never shows in either
// form.
constexpr ModifierBitPair kModifierBits[] = {
    {cmdKey, NSCommandKeyMask},      {shiftKey, NSShiftKeyMask},     {alphaLock, NSAlphaShiftKeyMask},
    {optionKey, NSAlternateKeyMask}, {controlKey, NSControlKeyMask},
};

enum class ModifierForm { words, glyphs };

// For Control and Command with key name "s", the words form gives "Control+Command+S" and the
// glyph form gives "^⌘S".
CFRetainPtr<CFMutableStringRef> createHotKeyString(CFStringRef keyName, UInt32 modifierFlags,
                                                   ModifierForm form) {
    CFRetainPtr<CFMutableStringRef> text = adoptCF(CFStringCreateMutable(kCFAllocatorDefault, 0));
    for (const ModifierName& modifier : kModifierNames) {
        if (!(modifierFlags & modifier.flag))
            continue;
        if (form == ModifierForm::words)
            CFStringAppendCString(text.get(), modifier.word, kCFStringEncodingUTF8);
        else
            CFStringAppendCharacters(text.get(), &modifier.glyph, 1);
    }
    // A null key name yields only the modifiers.
    if (!keyName)
        return text;
    // A one-character name is the character the key types; show it as printed on the key cap.
    if (CFStringGetLength(keyName) == 1) {
        CFRetainPtr<CFMutableStringRef> capital =
            adoptCF(CFStringCreateMutableCopy(kCFAllocatorDefault, 0, keyName));
        CFStringUppercase(capital.get(), nullptr);
        CFStringAppend(text.get(), capital.get());
    } else {
        CFStringAppend(text.get(), keyName);
    }
    return text;
}

} // namespace

// Each Carbon bit found in the table sets its paired flag, e.g. cmdKey with shiftKey gives
// NSCommandKeyMask with NSShiftKeyMask.
UInt32 KeyvaneController::getModifiersFromCarbonModifiers(SInt32 carbonModifiers) {
    UInt32 flags = 0;
    for (const ModifierBitPair& pair : kModifierBits)
        if (carbonModifiers & pair.carbon)
            flags |= pair.flag;
    return flags;
}

SInt32 KeyvaneController::getCarbonModifiersFromModifiers(UInt32 modifierFlags) {
    SInt32 carbon = 0;
    for (const ModifierBitPair& pair : kModifierBits)
        if (modifierFlags & pair.flag)
            carbon |= pair.carbon;
    return carbon;
}

CFRetainPtr<CFMutableStringRef> KeyvaneController::getLongHotKeyString(CFStringRef keyName,
                                                                       UInt32 modifierFlags) {
    return createHotKeyString(keyName, modifierFlags, ModifierForm::words);
}

CFRetainPtr<CFMutableStringRef> KeyvaneController::getShortHotKeyString(CFStringRef keyName,
                                                                        UInt32 modifierFlags) {
    return createHotKeyString(keyName, modifierFlags, ModifierForm::glyphs);
}
