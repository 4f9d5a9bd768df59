// KeyNamesTests.cpp - key combinations in words and in glyphs, and the two forms of modifier bits.
#include "ConfigTestSupport.h"

#include <AppKit/NSEvent.h>
#include <Carbon/Events.h>

using namespace configtest;

namespace {

// A key name with Carbon modifiers and the long and short strings it must produce.
struct NamingCase {
    const char* keyName;
    SInt32 carbonModifiers;
    const char* longForm;
    const char* shortForm;
};

} // namespace

// Modifiers always come in the order Control, Option, Shift, Command. The long form joins them
// with "+" and the short form uses glyphs with no separator. Single letters such as k and é are
// shown in upper case, while esc, enter and F5 are kept as given. An empty key name leaves just
// the modifiers.
TEST(KeyNames, LongAndShortFormsListTheModifiersInTheirFixedOrder) {
    const NamingCase cases[] = {
        {"k", cmdKey | shiftKey, "Shift+Command+K", "\u21E7\u2318K"},
        {"esc", controlKey | optionKey, "Control+Option+esc", "^\u2325esc"},
        {"\u2190", 0, "\u2190", "\u2190"},
        {"F5", 0, "F5", "F5"},
        {"enter", cmdKey, "Command+enter", "\u2318enter"},
        {"a", controlKey | optionKey | shiftKey | cmdKey, "Control+Option+Shift+Command+A",
         "^\u2325\u21E7\u2318A"},
        // Caps Lock is stored but never shown.
        {"q", alphaLock | cmdKey, "Command+Q", "\u2318Q"},
        {"\u00e9", optionKey, "Option+\u00c9", "\u2325\u00c9"},
        {"", cmdKey, "Command+", "\u2318"},
    };
    for (const NamingCase& c : cases) {
        // The string functions take the flag form, so the Carbon mask is converted first.
        UInt32 flags = KeyvaneController::getModifiersFromCarbonModifiers(c.carbonModifiers);
        CFRetainPtr<CFStringRef> key = cfString(c.keyName);
        EXPECT_EQ(utf8(KeyvaneController::getLongHotKeyString(key.get(), flags).get()), c.longForm)
            << c.keyName;
        EXPECT_EQ(utf8(KeyvaneController::getShortHotKeyString(key.get(), flags).get()), c.shortForm)
            << c.keyName;
    }
}

// A null key name is treated like an empty one.
TEST(KeyNames, ANullKeyNameGivesTheModifiersAlone) {
    EXPECT_EQ(utf8(KeyvaneController::getLongHotKeyString(nullptr, NSControlKeyMask).get()), "Control+");
    EXPECT_EQ(utf8(KeyvaneController::getShortHotKeyString(nullptr, 0).get()), "");
}

TEST(KeyNames, ExactlyTheFiveModifierBitsMapBothWays) {
    const struct {
        SInt32 carbon;
        UInt32 flags;
    } pairs[] = {{cmdKey, NSCommandKeyMask},
                 {shiftKey, NSShiftKeyMask},
                 {alphaLock, NSAlphaShiftKeyMask},
                 {optionKey, NSAlternateKeyMask},
                 {controlKey, NSControlKeyMask}};
    // The OR of all five bits on each side, for the round trip with extra bits below.
    SInt32 allCarbon = 0;
    UInt32 allFlags = 0;
    for (const auto& pair : pairs) {
        EXPECT_EQ(KeyvaneController::getModifiersFromCarbonModifiers(pair.carbon), pair.flags);
        EXPECT_EQ(KeyvaneController::getCarbonModifiersFromModifiers(pair.flags), pair.carbon);
        allCarbon |= pair.carbon;
        allFlags |= pair.flags;
    }
    // Mouse button, right-hand modifier and device bits are dropped on the way.
    EXPECT_EQ(KeyvaneController::getModifiersFromCarbonModifiers(allCarbon | 0x0080 | 0x2000 | 0x4000),
              allFlags);
    // The result is exactly the five mapped bits; the extra flag bits add nothing.
    EXPECT_EQ(KeyvaneController::getCarbonModifiersFromModifiers(allFlags | NSNumericPadKeyMask |
                                                                 NSFunctionKeyMask | 0x100),
              allCarbon);
}
