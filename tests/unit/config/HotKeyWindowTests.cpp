// HotKeyWindowTests.cpp - the capture sheet without a display: key capture, the two display forms, and
// which conflict message a combination brings (desktop keys and Services keys from a temporary home).
#include "CaptureTestSupport.h"

#include <HotKeyWindow.h>
#include <KeyvaneController.h>
#include <ShortcutList.h>

#include <Carbon/Events.h>
#include <TempHome.h>

#include <gtest/gtest.h>

namespace {

using capturetest::cfString;
using capturetest::keyPress;
using capturetest::utf8;

// Short names for the event modifier masks; the window's Carbon modifiers are compared against
// cmdKey and the like instead.
constexpr NSEventModifierFlags kCommand = NSCommandKeyMask;
constexpr NSEventModifierFlags kShift = NSShiftKeyMask;
constexpr NSEventModifierFlags kOption = NSAlternateKeyMask;
constexpr NSEventModifierFlags kControl = NSControlKeyMask;
constexpr NSEventModifierFlags kCapsLock = NSAlphaShiftKeyMask;

class HotKeyWindowTest : public ::testing::Test {
  protected:
    // The fixtures are copied into the temporary home before the window exists. The three text
    // fields take the long, word form of the combination, its short glyph form, and the conflict
    // message.
    void SetUp() override {
        // Command-Space of the desktop, a disabled Control-F2, Control-Option-L without the enabled flag, and
        // a Services command on Command-Shift-L.
        testsupport::copyFixture("hot-keys/desktop-keys-assorted.plist",
                                 home.configHome() / "preferences/org.macplatform.system.plist");
        testsupport::copyFixture("hot-keys/services-make-note.plist",
                                 home.dataHome() / "macplatform/services/notes.plist");
        window = HotKeyWindow::create(NSMakeRect(0, 0, 400, 160), NSTitledWindowMask, NSBackingStoreBuffered,
                                      true);
        longForm = NSTextField::create(NSMakeRect(0, 0, 300, 20));
        shortForm = NSTextField::create(NSMakeRect(0, 20, 300, 20));
        conflict = NSTextField::create(NSMakeRect(0, 40, 300, 20));
        window->mShortcutDisplay = longForm.get();
        window->mGlyphDisplay = shortForm.get();
        window->mConflictDisplay = conflict.get();

        // Another command on Command-Option-K; the command being assigned has Command-Option-J.
        list = adoptCF(CreateShortcutList());
        AddShortcut(list.get(), CFSTR("Text.plugin"), CFSTR("/"), CFSTR("Upper"), CFSTR("k"),
                    cmdKey | optionKey, kVK_ANSI_K, true);
        AddShortcut(list.get(), CFSTR("Text.plugin"), CFSTR("/Tools"), CFSTR("Lower"), CFSTR("j"),
                    cmdKey | optionKey, kVK_ANSI_J, true);
    }

    // Names the command being edited, "/Tools" "Lower", so its own Command-Option-J is excluded
    // from the list check; the tests below also show this is when the desktop and Services keys
    // are read.
    void assignCommand() {
        window->setShortcutList(list.get(), CFSTR("Text.plugin"), CFSTR("/Tools"), CFSTR("Lower"));
    }

    // Delivers a key press through sendEvent and returns the conflict field's text, which is empty
    // when there is no conflict.
    std::string press(unsigned short keyCode, NSEventModifierFlags flags, const std::string& characters) {
        window->sendEvent(keyPress(keyCode, flags, characters).get());
        return utf8(conflict->stringValue());
    }

    testsupport::TempHome home;
    NSRef<HotKeyWindow> window;
    NSRef<NSTextField> longForm;
    NSRef<NSTextField> shortForm;
    NSRef<NSTextField> conflict;
    CFRetainPtr<CFMutableArrayRef> list;
};

// Before any key or command nothing is captured, and no desktop or Services keys have been read
// yet.
TEST_F(HotKeyWindowTest, StartsEmpty) {
    EXPECT_EQ(window->getKeyCode(), 0);
    EXPECT_EQ(window->getCarbonModifiers(), 0);
    EXPECT_EQ(utf8(window->getKeyChar()), "");
    EXPECT_EQ(window->systemHotKeys(), nullptr);
    EXPECT_EQ(window->servicesHotKeys(), nullptr);
}

TEST_F(HotKeyWindowTest, KeyPressesShowInWordsAndGlyphs) {
    struct Case {
        unsigned short keyCode;
        NSEventModifierFlags flags;
        const char* characters;
        const char* longForm;
        const char* shortForm;
        const char* keyName;
    };
    // Single letters take their case from the typed characters in the key name ("K" against "k"),
    // while both display forms show the letter upper case. Named keys take their name from the
    // special-key table instead of the characters, and code 52 gets "enter" like the keypad Enter,
    // as the table below pairs them.
    const Case cases[] = {
        {kVK_ANSI_K, kCommand | kShift, "K", "Shift+Command+K", "\u21E7\u2318K", "K"},
        {kVK_ANSI_K, kCommand, "k", "Command+K", "\u2318K", "k"},
        // A special name of several letters keeps its lower case.
        {kVK_Escape, kControl | kOption, "\x1b", "Control+Option+esc", "^\u2325esc", "esc"},
        {kVK_LeftArrow, 0, "\uF702", "\u2190", "\u2190", "\u2190"},
        {kVK_UpArrow, kShift, "\uF700", "Shift+\u2191", "\u21E7\u2191", "\u2191"},
        {kVK_F5, 0, "\uF708", "F5", "F5", "F5"},
        {kVK_Return, 0, "\r", "return", "return", "return"},
        {kVK_Tab, kControl, "\t", "Control+tab", "^tab", "tab"},
        {kVK_ANSI_KeypadEnter, 0, "\x03", "enter", "enter", "enter"},
        {52, 0, "\x03", "enter", "enter", "enter"},
        // Caps Lock is kept but not shown.
        {kVK_ANSI_A, kCommand | kCapsLock, "a", "Command+A", "\u2318A", "a"},
        {kVK_ANSI_Slash, kOption, "/", "Option+/", "\u2325/", "/"},
        // A key that types nothing and has no name.
        {kVK_ANSI_Keypad5, 0, "", "", "", ""},
    };
    // The window keeps the delivered flags unchanged and the given key code for every case,
    // including the one that types nothing.
    for (const Case& c : cases) {
        window->sendEvent(keyPress(c.keyCode, c.flags, c.characters).get());
        EXPECT_EQ(utf8(longForm->stringValue()), c.longForm) << c.longForm;
        EXPECT_EQ(utf8(shortForm->stringValue()), c.shortForm) << c.longForm;
        EXPECT_EQ(utf8(window->getKeyChar()), c.keyName) << c.longForm;
        EXPECT_EQ(window->getKeyCode(), c.keyCode) << c.longForm;
        EXPECT_EQ(window->modifierFlags(), c.flags) << c.longForm;
    }
}

// All delivered flags are kept, but only the modifier bits convert to Carbon: here Command and
// caps lock survive as cmdKey | alphaLock, while the numeric-pad and function bits are dropped.
TEST_F(HotKeyWindowTest, EveryDeliveredFlagIsKeptAndOnlyTheFiveModifierBitsConvert) {
    NSEventModifierFlags flags = kCommand | kCapsLock | NSNumericPadKeyMask | NSFunctionKeyMask;
    window->sendEvent(keyPress(kVK_ANSI_Keypad1, flags, "1").get());
    EXPECT_EQ(window->modifierFlags(), flags);
    EXPECT_EQ(window->getCarbonModifiers(), cmdKey | alphaLock);
}

// setHotKey takes Carbon modifiers and derives the event flags from them, the reverse of a key
// press; resetHotKey empties both forms and every getter.
TEST_F(HotKeyWindowTest, SetHotKeyShowsAStoredCombinationAndResetClearsIt) {
    window->setHotKey(kVK_ANSI_K, cmdKey | shiftKey | alphaLock, CFSTR("k"));
    EXPECT_EQ(utf8(longForm->stringValue()), "Shift+Command+K");
    EXPECT_EQ(utf8(shortForm->stringValue()), "\u21E7\u2318K");
    EXPECT_EQ(window->getCarbonModifiers(), cmdKey | shiftKey | alphaLock);
    EXPECT_EQ(window->modifierFlags(), kCommand | kShift | kCapsLock);
    EXPECT_EQ(window->getKeyCode(), kVK_ANSI_K);
    EXPECT_EQ(utf8(window->getKeyChar()), "k");

    window->resetHotKey();
    EXPECT_EQ(utf8(longForm->stringValue()), "");
    EXPECT_EQ(utf8(shortForm->stringValue()), "");
    EXPECT_EQ(window->getKeyCode(), 0);
    EXPECT_EQ(window->getCarbonModifiers(), 0);
    EXPECT_EQ(utf8(window->getKeyChar()), "");
}

TEST_F(HotKeyWindowTest, SpecialKeyNames) {
    const std::pair<SInt32, const char*> named[] = {
        {36, "return"},  {48, "tab"},      {51, "delete"},     {52, "enter"}, {53, "esc"},
        {71, "clear"},   {76, "enter"},    {114, "help"},      {115, "home"}, {117, "backspace"},
        {119, "end"},    {116, "page up"}, {121, "page down"}, {122, "F1"},   {120, "F2"},
        {99, "F3"},      {118, "F4"},      {96, "F5"},         {97, "F6"},    {98, "F7"},
        {100, "F8"},     {101, "F9"},      {109, "F10"},       {103, "F11"},  {111, "F12"},
        {105, "F13"},    {107, "F14"},     {113, "F15"},       {106, "F16"},  {123, "\u2190"},
        {124, "\u2192"}, {125, "\u2193"},  {126, "\u2191"},
    };
    // Codes outside the table, including negative and very large ones, give no name at all rather
    // than an empty string.
    for (const auto& [code, name] : named)
        EXPECT_EQ(utf8(HotKeyWindow::getSpecialKeyString(code).get()), name) << code;
    for (SInt32 code : {0, 40, 49, 64, 127, -1, 65535})
        EXPECT_EQ(HotKeyWindow::getSpecialKeyString(code), nullptr) << code;
}

// With no command given, neither the desktop's Command-Space nor the list's Command-Option-K is
// reported.
TEST_F(HotKeyWindowTest, NoConflictIsShownBeforeACommandIsGiven) {
    EXPECT_EQ(press(kVK_Space, kCommand, " "), "");
    EXPECT_EQ(press(kVK_ANSI_K, kCommand | kOption, "k"), "");
}

TEST_F(HotKeyWindowTest, ConflictMessages) {
    assignCommand();
    ASSERT_NE(window->systemHotKeys(), nullptr);
    ASSERT_NE(window->servicesHotKeys(), nullptr);
    struct Case {
        const char* what;
        unsigned short keyCode;
        NSEventModifierFlags flags;
        const char* characters;
        const char* message;
    };
    // Caps lock makes Command-Space miss the desktop key, since those modifiers must match
    // exactly, while the Services key matches either letter case. The command's own combination is
    // never a conflict with itself.
    const Case cases[] = {
        {"the desktop's Command-Space", kVK_Space, kCommand, " ", "System_Conflict"},
        {"Command-Space with Caps Lock", kVK_Space, kCommand | kCapsLock, " ", ""},
        {"a disabled desktop key", kVK_F2, kControl, "\uF705", ""},
        {"a desktop key without its enabled flag", kVK_ANSI_L, kControl | kOption, "l", "System_Conflict"},
        {"Services Command-Shift-L", kVK_ANSI_L, kCommand | kShift, "L", "Services_Conflict"},
        {"Services Command-Shift-L, lower case", kVK_ANSI_L, kCommand | kShift, "l", "Services_Conflict"},
        {"Command-L is free", kVK_ANSI_L, kCommand, "l", ""},
        {"another command's Command-Option-K", kVK_ANSI_K, kCommand | kOption, "k", "Keyvane_Conflict"},
        {"the command's own Command-Option-J", kVK_ANSI_J, kCommand | kOption, "j", ""},
        {"a free key", kVK_F6, 0, "\uF709", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(press(c.keyCode, c.flags, c.characters), c.message) << c.what;
}

TEST_F(HotKeyWindowTest, TheAKeyIsAKeyAndARecordWithoutAKeyHoldsNoCombination) {
    // Key code 0 is the A key: Control-A of another command is taken; a record given no key (code 0,
    // no modifiers, no name) takes nothing, not even the bare A.
    AddShortcut(list.get(), CFSTR("Text.plugin"), CFSTR("/"), CFSTR("Caps"), CFSTR("a"), controlKey,
                kVK_ANSI_A, false);
    AddShortcut(list.get(), CFSTR("Text.plugin"), CFSTR("/"), CFSTR("Blank"), CFSTR(""), 0, 0, false);
    assignCommand();
    EXPECT_EQ(press(kVK_ANSI_A, kControl, "a"), "Keyvane_Conflict");
    EXPECT_EQ(press(kVK_ANSI_A, 0, "a"), "");
    // Clearing the capture also clears the conflict message left by the earlier press.
    window->resetHotKey();
    EXPECT_EQ(utf8(conflict->stringValue()), "") << "an empty capture is never a conflict";
}

TEST_F(HotKeyWindowTest, ThePopUpMenusHotKeyIsOneOfOurs) {
    // The pop-up menu's combination is Control-F7, built from its name, Carbon modifiers and key
    // code.
    auto menu = adoptCF(CreateShortcutKeyAndModifiersDictionary(CFSTR("F7"), controlKey, kVK_F7));
    assignCommand();
    window->setContextualMenuHotKey(menu.get());
    EXPECT_EQ(press(kVK_F7, kControl, "\uF70A"), "Menu_Conflict");

    // The pop-up menu's own sheet: its key is no conflict, and every command of the list is one.
    window->setShortcutList(list.get(), nullptr, nullptr, nullptr);
    window->setContextualMenuHotKey(nullptr);
    EXPECT_EQ(press(kVK_F7, kControl, "\uF70A"), "");
    EXPECT_EQ(press(kVK_ANSI_J, kCommand | kOption, "j"), "Keyvane_Conflict");
}

// When several sources match, the desktop message wins over Services, and Services wins over
// another command in the list.
TEST_F(HotKeyWindowTest, DesktopKeysComeBeforeServicesAndServicesBeforeShortcuts) {
    // Command-Shift-L as another command's shortcut too: the Services message wins.
    AddShortcut(list.get(), CFSTR("Text.plugin"), CFSTR("/"), CFSTR("Title"), CFSTR("L"), cmdKey | shiftKey,
                kVK_ANSI_L, false);
    // Command-Space as another command's shortcut: the desktop's message wins.
    AddShortcut(list.get(), CFSTR("Text.plugin"), CFSTR("/"), CFSTR("Space"), CFSTR(" "), cmdKey, kVK_Space,
                false);
    assignCommand();
    EXPECT_EQ(press(kVK_ANSI_L, kCommand | kShift, "L"), "Services_Conflict");
    EXPECT_EQ(press(kVK_Space, kCommand, " "), "System_Conflict");
}

TEST_F(HotKeyWindowTest, ACommandWithoutAllThreeNamesIsNotCheckedAgainstTheList) {
    // A missing submenu is enough to skip the list check, so Command-Option-K passes.
    window->setShortcutList(list.get(), CFSTR("Text.plugin"), nullptr, CFSTR("Lower"));
    EXPECT_EQ(press(kVK_ANSI_K, kCommand | kOption, "k"), "");
    // The desktop's keys are still checked.
    EXPECT_EQ(press(kVK_Space, kCommand, " "), "System_Conflict");
}

// The file is emptied after the command is given, yet Command-Space still conflicts; only giving
// the command again reads the now empty dictionary.
TEST_F(HotKeyWindowTest, TheDesktopKeysAreASnapshotTakenWithTheCommand) {
    assignCommand();
    testsupport::writeFile(home.configHome() / "preferences/org.macplatform.system.plist",
                           "<plist version=\"1.0\"><dict/></plist>");
    EXPECT_EQ(press(kVK_Space, kCommand, " "), "System_Conflict");
    assignCommand();
    EXPECT_EQ(press(kVK_Space, kCommand, " "), "");
}

// With the word form and conflict fields disconnected, the press still updates the glyph form, and
// the old conflict field stays empty even though Command-Space would conflict.
TEST_F(HotKeyWindowTest, UnconnectedFieldsAreSkipped) {
    assignCommand();
    window->mShortcutDisplay = nullptr;
    window->mConflictDisplay = nullptr;
    window->sendEvent(keyPress(kVK_Space, kCommand, " ").get());
    EXPECT_EQ(utf8(shortForm->stringValue()), "\u2318 ");
    EXPECT_EQ(utf8(longForm->stringValue()), "");
    EXPECT_EQ(utf8(conflict->stringValue()), "");
}

TEST_F(HotKeyWindowTest, CommandKeysAreCapturedAsKeyEquivalentsAndKeptFromTheWindow) {
    auto event = keyPress(kVK_ANSI_Q, kCommand, "q");
    // A Command key arrives as a key equivalent; the window reports it handled and captures it
    // like a plain press.
    EXPECT_TRUE(window->performKeyEquivalent(event.get()));
    EXPECT_EQ(utf8(longForm->stringValue()), "Command+Q");
    // A plain Escape sent to the window is also reported handled and captured as "esc".
    EXPECT_TRUE(window->sendEvent(keyPress(kVK_Escape, 0, "\x1b").get()));
    EXPECT_EQ(utf8(longForm->stringValue()), "esc");
}

} // namespace
