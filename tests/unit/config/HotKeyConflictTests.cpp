// HotKeyConflictTests.cpp - the desktop's hot keys and the Services keys compared with a captured
// combination.
#include <HotKeyConflicts.h>

#include <Carbon/Events.h>
#include <Carbon/Menus.h>
#include <Carbon/SymbolicHotKeys.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFRetainPtr.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Wraps the created number in adoptCF so the CFRetainPtr owns the one reference the create call
// returns; the 32-bit type matches the SInt32 fields the hot-key dictionaries hold.
CFRetainPtr<CFNumberRef> number(SInt32 value) {
    return adoptCF(CFNumberCreate(nullptr, kCFNumberSInt32Type, &value));
}

// The CFType callbacks make the dictionary retain its keys and values, so a temporary number set
// into it stays valid after its own CFRetainPtr is released.
CFRetainPtr<CFMutableDictionaryRef> dictionary() {
    return adoptCF(CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                             &kCFTypeDictionaryValueCallBacks));
}

// Retains appended elements the same way, so entries built in a case table outlive their
// temporaries once appended.
CFRetainPtr<CFMutableArrayRef> array() {
    return adoptCF(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
}

// A desktop hot key; a missing optional leaves the field out.
CFRetainPtr<CFMutableDictionaryRef> systemKey(std::optional<SInt32> code, std::optional<SInt32> modifiers,
                                              std::optional<bool> enabled) {
    auto key = dictionary();
    if (code)
        CFDictionarySetValue(key.get(), kHISymbolicHotKeyCode, number(*code).get());
    if (modifiers)
        CFDictionarySetValue(key.get(), kHISymbolicHotKeyModifiers, number(*modifiers).get());
    // Stored as a CFBoolean; the cases below treat an absent flag, or one of another type, as
    // enabled, so only a real false disables an entry.
    if (enabled)
        CFDictionarySetValue(key.get(), kHISymbolicHotKeyEnabled,
                             *enabled ? kCFBooleanTrue : kCFBooleanFalse);
    return key;
}

// A null list of desktop keys is treated as no keys, not as an error.
TEST(SystemHotKeyConflict, NullArrayNeverConflicts) {
    EXPECT_FALSE(HasSystemHotKeyConflictForHotKey(nullptr, cmdKey, kVK_Space));
}

// Each case puts a single entry into a fresh array, so the result depends on that entry alone.
TEST(SystemHotKeyConflict, CasesOfOneEntry) {
    struct Case {
        const char* what;
        CFRetainPtr<CFMutableDictionaryRef> entry;
        SInt32 modifiers;
        SInt32 keyCode;
        bool conflict;
    };
    // The code is stored as a string instead of a number and compared against key code 0, so a
    // value that fails to read as a number must not fall back to 0.
    auto mistypedCode = systemKey(std::nullopt, cmdKey, true);
    CFDictionarySetValue(mistypedCode.get(), kHISymbolicHotKeyCode, CFSTR("49"));
    // The enabled flag here is the number 0, not a boolean; the case expects a conflict, so only a
    // CFBoolean false disables the key.
    auto mistypedEnabled = systemKey(kVK_Space, cmdKey, std::nullopt);
    CFDictionarySetValue(mistypedEnabled.get(), kHISymbolicHotKeyEnabled, number(0).get());
    // Modifiers must match exactly: a stored Command-Shift does not cover a captured Command, and
    // a captured Command-Option does not match a stored Command. The caps-lock bit is compared
    // like any other, so it conflicts only when both sides carry it.
    const Case cases[] = {
        {"same code and modifiers", systemKey(kVK_Space, cmdKey, true), cmdKey, kVK_Space, true},
        {"disabled", systemKey(kVK_Space, cmdKey, false), cmdKey, kVK_Space, false},
        {"enabled flag missing counts as enabled", systemKey(kVK_Space, cmdKey, std::nullopt), cmdKey,
         kVK_Space, true},
        {"enabled flag not a boolean counts as enabled", mistypedEnabled, cmdKey, kVK_Space, true},
        {"other key", systemKey(kVK_Space, cmdKey, true), cmdKey, kVK_Tab, false},
        {"fewer modifiers", systemKey(kVK_Space, cmdKey | shiftKey, true), cmdKey, kVK_Space, false},
        {"more modifiers", systemKey(kVK_Space, cmdKey, true), cmdKey | optionKey, kVK_Space, false},
        {"caps lock on the capture only", systemKey(kVK_Space, cmdKey, true), cmdKey | alphaLock, kVK_Space,
         false},
        {"caps lock on both", systemKey(kVK_Space, cmdKey | alphaLock, true), cmdKey | alphaLock, kVK_Space,
         true},
        {"missing code is no key, not the A key", systemKey(std::nullopt, cmdKey, true), cmdKey, 0, false},
        {"code of another type is no key, not the A key", mistypedCode, cmdKey, 0, false},
        {"missing modifiers count as none", systemKey(kVK_F5, std::nullopt, true), 0, kVK_F5, true},
        {"missing modifiers against a modifier", systemKey(kVK_F5, std::nullopt, true), cmdKey, kVK_F5,
         false},
    };
    for (const Case& c : cases) {
        auto list = array();
        CFArrayAppendValue(list.get(), c.entry.get());
        // The result is converted to bool so EXPECT_EQ compares it with the case's bool, and the
        // case text names the failing row.
        EXPECT_EQ(bool(HasSystemHotKeyConflictForHotKey(list.get(), c.modifiers, c.keyCode)), c.conflict)
            << c.what;
    }
}

// A string in the list is skipped rather than ending the scan: with only a disabled entry after it
// nothing matches, and appending an enabled copy turns the answer true, which proves entries past
// the string are still read.
TEST(SystemHotKeyConflict, ElementsThatAreNotDictionariesArePassedOver) {
    auto list = array();
    CFArrayAppendValue(list.get(), CFSTR("not a hot key"));
    CFArrayAppendValue(list.get(), systemKey(kVK_Space, cmdKey, false).get());
    EXPECT_FALSE(HasSystemHotKeyConflictForHotKey(list.get(), cmdKey, kVK_Space));
    CFArrayAppendValue(list.get(), systemKey(kVK_Space, cmdKey, true).get());
    EXPECT_TRUE(HasSystemHotKeyConflictForHotKey(list.get(), cmdKey, kVK_Space));
}

// Builds a Services entry; a null character or an absent modifiers value leaves that field out.
// Modifiers use the kMenu constants, not the event masks, so the function under test must
// translate between the two.
CFRetainPtr<CFMutableDictionaryRef> servicesKey(CFStringRef character, std::optional<SInt32> modifiers) {
    auto key = dictionary();
    if (character)
        CFDictionarySetValue(key.get(), kHIServicesMenuCharCode, character);
    if (modifiers)
        CFDictionarySetValue(key.get(), kHIServicesMenuKeyModifiers, number(*modifiers).get());
    return key;
}

// Both calls fail on their null argument alone, even though the list holds a matching
// Command-Shift-L.
TEST(ServicesHotKeyConflict, NullArrayOrKeyNameNeverConflicts) {
    auto list = array();
    CFArrayAppendValue(list.get(), servicesKey(CFSTR("L"), kMenuShiftModifier).get());
    EXPECT_FALSE(HasServicesHotKeyConflictForHotKey(nullptr, cmdKey | shiftKey, CFSTR("L")));
    EXPECT_FALSE(HasServicesHotKeyConflictForHotKey(list.get(), cmdKey | shiftKey, nullptr));
}

TEST(ServicesHotKeyConflict, CasesOfOneEntry) {
    struct Case {
        const char* what;
        CFRetainPtr<CFMutableDictionaryRef> entry;
        SInt32 modifiers;
        CFStringRef keyName;
        bool conflict;
    };
    // The character matches without regard to case, and a captured caps lock is ignored here,
    // unlike the desktop keys. The menu modifiers imply Command unless kMenuNoCommandModifier is
    // set, so kMenuShiftModifier matches cmdKey | shiftKey and kMenuNoModifiers matches cmdKey
    // alone. A missing modifiers number matches only a capture with no modifiers at all.
    const Case cases[] = {
        {"Command-Shift-L, captured upper case", servicesKey(CFSTR("L"), kMenuShiftModifier),
         cmdKey | shiftKey, CFSTR("L"), true},
        {"Command-Shift-L, captured lower case", servicesKey(CFSTR("L"), kMenuShiftModifier),
         cmdKey | shiftKey, CFSTR("l"), true},
        {"Command-Shift-L with caps lock", servicesKey(CFSTR("L"), kMenuShiftModifier),
         cmdKey | shiftKey | alphaLock, CFSTR("l"), true},
        {"Command-L against Command-Shift-L", servicesKey(CFSTR("L"), kMenuShiftModifier), cmdKey, CFSTR("l"),
         false},
        {"other character", servicesKey(CFSTR("L"), kMenuShiftModifier), cmdKey | shiftKey, CFSTR("K"),
         false},
        {"Command alone", servicesKey(CFSTR("f"), kMenuNoModifiers), cmdKey, CFSTR("f"), true},
        {"without Command", servicesKey(CFSTR("f"), kMenuNoCommandModifier | kMenuOptionModifier), optionKey,
         CFSTR("f"), true},
        {"Command-Control-Option", servicesKey(CFSTR("x"), kMenuControlModifier | kMenuOptionModifier),
         cmdKey | controlKey | optionKey, CFSTR("X"), true},
        {"no modifiers number, no modifier", servicesKey(CFSTR("q"), std::nullopt), 0, CFSTR("q"), true},
        {"no modifiers number, Command", servicesKey(CFSTR("q"), std::nullopt), cmdKey, CFSTR("q"), false},
        {"no character", servicesKey(nullptr, kMenuNoModifiers), cmdKey, CFSTR("q"), false},
        {"special key name", servicesKey(CFSTR("F5"), kMenuNoModifiers), cmdKey, CFSTR("f5"), true},
    };
    for (const Case& c : cases) {
        auto list = array();
        CFArrayAppendValue(list.get(), c.entry.get());
        // Each case builds its own one-entry list, so earlier cases cannot affect later ones.
        EXPECT_EQ(bool(HasServicesHotKeyConflictForHotKey(list.get(), c.modifiers, c.keyName)), c.conflict)
            << c.what;
    }
}

// A modifiers value stored as the string "1" is read as no modifiers: it matches a bare Q
// (captured upper case against a stored "q") but not Command-Q, and the leading non-dictionary
// element is skipped on the way.
TEST(ServicesHotKeyConflict, AModifiersValueOfAnotherTypeCountsAsNone) {
    auto entry = servicesKey(CFSTR("q"), std::nullopt);
    CFDictionarySetValue(entry.get(), kHIServicesMenuKeyModifiers, CFSTR("1"));
    auto list = array();
    CFArrayAppendValue(list.get(), CFSTR("not an entry"));
    CFArrayAppendValue(list.get(), entry.get());
    EXPECT_TRUE(HasServicesHotKeyConflictForHotKey(list.get(), 0, CFSTR("Q")));
    EXPECT_FALSE(HasServicesHotKeyConflictForHotKey(list.get(), cmdKey, CFSTR("Q")));
}

} // namespace
