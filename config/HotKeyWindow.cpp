// HotKeyWindow.cpp - the capture sheet: key capture, special key names, the two display forms and the
// conflict message.
#include "HotKeyWindow.h"

#include "HotKeyConflicts.h"
#include "KeyvaneController.h"

#include <RecordFields.h>
#include <ShortcutKeys.h>
#include <ShortcutList.h>

#include <AppKit/NSBundle.h>
#include <Carbon/Menus.h>
#include <Carbon/SymbolicHotKeys.h>

#include <iterator>

namespace {

// One row of the name table: a virtual key code and the UTF-8 text shown in place of what the key
// types.
struct SpecialKey {
    SInt32 keyCode;
    const char* name;
};

// Keys that type nothing readable (or that share a character with another key) are shown by name.
// 52 and 76 are both "enter": the same name, different keys.
constexpr SpecialKey kSpecialKeys[] = {
    {36, "return"},     {48, "tab"},   {51, "delete"}, {52, "enter"},      {53, "esc"},  {71, "clear"},
    {76, "enter"},      {114, "help"}, {115, "home"},  {117, "backspace"}, {119, "end"}, {116, "page up"},
    {121, "page down"}, {122, "F1"},   {120, "F2"},    {99, "F3"},         {118, "F4"},  {96, "F5"},
    {97, "F6"},         {98, "F7"},    {100, "F8"},    {101, "F9"},        {109, "F10"}, {103, "F11"},
    {111, "F12"},       {105, "F13"},  {107, "F14"},   {113, "F15"},       {106, "F16"},
};
// Ties the table's size to this count at compile time, so adding or dropping an entry fails the
// build until the count is changed with it.
static_assert(std::size(kSpecialKeys) == 29);

// The same lookup for keys drawn as a single UTF-16 character; getSpecialKeyString consults it
// only after the name table misses.
struct SpecialGlyph {
    SInt32 keyCode;
    UniChar glyph;
};

// The arrow keys show as arrows.
constexpr SpecialGlyph kSpecialGlyph[] = {
    {123, 0x2190},
    {124, 0x2192},
    {125, 0x2193},
    {126, 0x2191},
};

// Without a main bundle the key itself is returned as the text, so callers always get a string to
// show.
CFRetainPtr<CFStringRef> localizedText(CFStringRef key) {
    NSBundle* bundle = NSBundle::mainBundle();
    if (!bundle)
        return CFRetainPtr<CFStringRef>(key);
    return bundle->localizedStringForKey(key, CFSTR(""), nullptr);
}

// "Keyvane_Conflict" with the other command's place in its plug-in's menu and the plug-in's name.
CFRetainPtr<CFStringRef> namedConflictText(CFDictionaryRef record) {
    CFRetainPtr<CFStringRef> format = localizedText(kKeyvaneConflictKey);
    CFStringRef name = record ? keyvane::stringField(record, kShortcutNameKey) : nullptr;
    CFStringRef submenu = record ? keyvane::stringField(record, kShortcutSubmenuKey) : nullptr;
    CFStringRef plugin = record ? keyvane::stringField(record, kShortcutPluginKey) : nullptr;
    // Without the format or a command name there is nothing to fill in, so the localised format is
    // returned as it stands.
    if (!format || !name)
        return format;
    CFRetainPtr<CFMutableStringRef> place = adoptCF(CFStringCreateMutable(nullptr, 0));
    if (!place)
        return format;
    // A submenu of just "/" is the plug-in's top level and adds nothing to the place; any other
    // path is followed by a separator, e.g. submenu "Tools" and name "Zip" give "Tools/Zip".
    if (submenu && CFStringCompare(submenu, CFSTR("/"), 0) != kCFCompareEqualTo) {
        CFStringAppend(place.get(), submenu);
        CFStringAppend(place.get(), CFSTR("/"));
    }
    CFStringAppend(place.get(), name);
    // The format receives two object arguments in order: the place, then the plug-in name, or "?"
    // when the record names no plug-in.
    return adoptCF(
        CFStringCreateWithFormat(nullptr, nullptr, format.get(), place.get(), plugin ? plugin : CFSTR("?")));
}

} // namespace

// Backing and defer are not passed on: the window is built from the rectangle and style alone, and
// adoptNS takes the reference that new returns.
NSRef<HotKeyWindow> HotKeyWindow::create(NSRect contentRect, NSWindowStyleMask styleMask, NSBackingStoreType,
                                         bool) {
    return adoptNS(new HotKeyWindow(contentRect, styleMask));
}

// keyString starts as the empty string, so getKeyChar has a non-null value even before the first
// capture.
HotKeyWindow::HotKeyWindow(NSRect contentRect, NSWindowStyleMask styleMask)
    : NSWindow(contentRect, styleMask), keyString(CFSTR("")) {}

void HotKeyWindow::setShortcutList(CFArrayRef shortcutList, CFStringRef pluginName, CFStringRef submenuPath,
                                   CFStringRef menuName) {
    mShortcutList = shortcutList;
    mPluginName = pluginName;
    mSubmenuPath = submenuPath;
    mItemName = menuName;

    // A snapshot: the desktop's keys are read again only for the next command.
    CFArrayRef systemKeys = nullptr;
    // adoptCF takes over the reference each copy call returns, so the previous snapshot is
    // released when the next command replaces it.
    CopySymbolicHotKeys(&systemKeys);
    mSystemHotKeyArray = adoptCF(systemKeys);
    CFArrayRef servicesKeys = nullptr;
    CopyServicesMenuCommandKeys(&servicesKeys);
    mServicesHotKeyArray = adoptCF(servicesKeys);
}

void HotKeyWindow::setHotKey(SInt32 newKeyCode, SInt32 carbonModifiers, CFStringRef keyChar) {
    keyCode = newKeyCode;
    // Stored Carbon bits become key-event flags because modifiers is kept in that form;
    // conflictText converts them back.
    setModifiersFromCarbonModifiers(carbonModifiers);
    keyString = keyChar ? keyChar : CFSTR("");
    displayShortcut(keyString.get());
}

void HotKeyWindow::resetHotKey() {
    modifiers = 0;
    keyCode = 0;
    keyString = CFSTR("");
    displayShortcut(keyString.get());
}

// Both conversions use the shared table in KeyNames.cpp, so only the five mapped flags survive;
// any other bit an event delivered is dropped here.
SInt32 HotKeyWindow::getCarbonModifiers() const {
    return KeyvaneController::getCarbonModifiersFromModifiers(modifiers);
}

void HotKeyWindow::setModifiersFromCarbonModifiers(SInt32 carbonModifiers) {
    modifiers = KeyvaneController::getModifiersFromCarbonModifiers(carbonModifiers);
}

// The name table is searched first. The result is newly created, and null tells the caller to use
// the characters the key typed instead.
CFRetainPtr<CFStringRef> HotKeyWindow::getSpecialKeyString(SInt32 code) {
    for (const SpecialKey& key : kSpecialKeys) {
        if (key.keyCode == code && key.name)
            return adoptCF(CFStringCreateWithCString(nullptr, key.name, kCFStringEncodingUTF8));
    }
    for (const SpecialGlyph& key : kSpecialGlyph) {
        if (key.keyCode == code)
            return adoptCF(CFStringCreateWithCharacters(nullptr, &key.glyph, 1));
    }
    return nullptr;
}

void HotKeyWindow::captureKeyEvent(NSEvent* event) {
    if (!event)
        return;
    keyCode = static_cast<SInt32>(event->keyCode());
    // Every flag is kept as delivered, including bits no table maps; they drop out only when
    // converted to Carbon bits.
    modifiers = static_cast<UInt32>(event->modifierFlags());
    CFRetainPtr<CFStringRef> name = getSpecialKeyString(keyCode);
    // Characters without modifiers keep Shift or Option variants from changing the key's name;
    // when there are none, the empty string keeps keyString non-null.
    if (!name)
        name = event->charactersIgnoringModifiers();
    keyString = name ? name : CFRetainPtr<CFStringRef>(CFSTR(""));
    displayShortcut(keyString.get());
}

void HotKeyWindow::keyDown(NSEvent* event) {
    captureKeyEvent(event);
}

// The key is the sheet's: a Command or Control combination must not reach a menu or button of the window.
bool HotKeyWindow::performKeyEquivalent(NSEvent* event) {
    captureKeyEvent(event);
    // Returning true claims the event, so it goes no further after the capture.
    return true;
}

void HotKeyWindow::setContextualMenuHotKey(CFDictionaryRef combination) {
    mMenuHotKey = combination;
}

CFRetainPtr<CFStringRef> HotKeyWindow::conflictText(CFStringRef keyName) const {
    SInt32 carbonModifiers = getCarbonModifiers();
    // When IsBoundKeyCombination rejects the capture, no message is shown and none of the later
    // checks run.
    if (!IsBoundKeyCombination(keyName, carbonModifiers, keyCode))
        return nullptr;
    // Checks run in a fixed order and the first hit wins: desktop bindings, Services keys, another
    // command of the list, the pop-up menu's key, then other programs.
    if (HasSystemHotKeyConflictForHotKey(mSystemHotKeyArray.get(), carbonModifiers, keyCode))
        return localizedText(kSystemConflictKey);
    if (HasServicesHotKeyConflictForHotKey(mServicesHotKeyArray.get(), carbonModifiers, keyName))
        return localizedText(kServicesConflictKey);

    // Our own bindings: the agent holds them, so the desktop's answer below would blame another program.
    bool ours = false;
    if (mShortcutList) {
        // A command with all three names is passed over; with none (the pop-up menu's sheet) every
        // record counts; a command with only some of them is not checked against the list.
        bool forCommand = mPluginName && mSubmenuPath && mItemName;
        bool forMenu = !mPluginName && !mSubmenuPath && !mItemName;
        // When only some names are set, other stays -1, so no command is named, yet ours below is
        // still computed.
        CFIndex other = forCommand || forMenu
                            ? FindShortcutForHotKey(mShortcutList.get(), carbonModifiers, keyCode,
                                                    mPluginName.get(), mSubmenuPath.get(), mItemName.get())
                            : -1;
        if (other >= 0)
            return namedConflictText(
                static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(mShortcutList.get(), other)));
        // A second search with nothing passed over asks whether any record, including the edited
        // command's own, holds the combination; if one does, the last check is skipped.
        ours = FindShortcutForHotKey(mShortcutList.get(), carbonModifiers, keyCode, nullptr, nullptr,
                                     nullptr) >= 0;
    }
    SInt32 menuModifiers = 0;
    SInt32 menuKeyCode = 0;
    // This is reached only when no other command claimed the key; the menu's stored Carbon bits
    // are compared directly with the capture's.
    if (mMenuHotKey && CopyShortcutHotKey(mMenuHotKey.get(), &menuModifiers, &menuKeyCode) &&
        menuModifiers == carbonModifiers && menuKeyCode == keyCode)
        return localizedText(kMenuConflictKey);
    if (!ours && IsHotKeyHeldByAnotherProgram(carbonModifiers, keyCode))
        return localizedText(kReservedConflictKey);
    return nullptr;
}

void HotKeyWindow::displayShortcut(CFStringRef keyName) {
    if (mShortcutDisplay)
        mShortcutDisplay->setStringValue(KeyvaneController::getLongHotKeyString(keyName, modifiers).get());
    if (mGlyphDisplay)
        mGlyphDisplay->setStringValue(KeyvaneController::getShortHotKeyString(keyName, modifiers).get());
    if (!mConflictDisplay)
        return;
    CFRetainPtr<CFStringRef> conflict = conflictText(keyName);
    // A null answer clears any message left from the previous key.
    mConflictDisplay->setStringValue(conflict ? conflict.get() : CFSTR(""));
}

namespace {

// Connects the file's window (made as a HotKeyWindow) and its three fields, and hands the buttons'
// action to the caller's handler.
class HotKeyWindowOwner : public NSNibOwner {
  public:
    explicit HotKeyWindowOwner(NSAction closeHotKeyDialog) {
        // The factory makes the file's window as a HotKeyWindow, so the capture overrides are in
        // place when the nib is loaded.
        outlet<HotKeyWindow>("hotKeyWindow", &window, [] {
            return HotKeyWindow::create(NSMakeRect(0, 0, 420, 180), NSTitledWindowMask,
                                        NSBackingStoreBuffered, true);
        });
        outlet("mShortcutDisplay", &shortcutDisplay);
        outlet("mGlyphDisplay", &glyphDisplay);
        outlet("mConflictDisplay", &conflictDisplay);
        action("closeHotKeyDialog:", std::move(closeHotKeyDialog));
    }

    // This runs after the outlets are set. The fields are handed over before resetHotKey so that
    // its first display reaches them.
    void awakeFromNib() override {
        if (!window)
            return;
        window->mShortcutDisplay = shortcutDisplay;
        window->mGlyphDisplay = glyphDisplay;
        window->mConflictDisplay = conflictDisplay;
        window->resetHotKey();
    }

    HotKeyWindow* window = nullptr;
    NSTextField* shortcutDisplay = nullptr;
    NSTextField* glyphDisplay = nullptr;
    NSTextField* conflictDisplay = nullptr;
};

} // namespace

HotKeyWindowNib LoadHotKeyWindow(NSBundle* bundle, NSAction closeHotKeyDialog) {
    HotKeyWindowNib result;
    if (!bundle)
        return result;
    NSRef<NSNib> nib = NSNib::createWithNibNamed(CFSTR("HotKeyWindow"), bundle);
    HotKeyWindowOwner owner(std::move(closeHotKeyDialog));
    // Any failure returns the empty result. The owner lives only for this call, so the window
    // pointer is copied out and the nib is kept to hold the objects alive.
    if (!nib || !nib->instantiateWithOwner(&owner) || !owner.window)
        return result;
    result.nib = std::move(nib);
    result.window = owner.window;
    return result;
}
