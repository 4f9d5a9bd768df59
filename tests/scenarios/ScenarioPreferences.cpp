// ScenarioPreferences.cpp - the user's hot keys as the preferences store them, written as the configuration
// application leaves them, and the provider script a user adds for the test editor.
#include "ScenarioSupport.h"

#include <KeyvaneIdentifiers.h>

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFPreferences.h>

namespace scenarios {

namespace {

// Copies the string through a 1024-byte buffer, so at most 1023 bytes of UTF-8 come back; a null
// value or a value that is not a string gives an empty string.
std::string utf8(CFStringRef string) {
    char buffer[1024] = "";
    if (string && CFGetTypeID(string) == CFStringGetTypeID())
        CFStringGetCString(string, buffer, sizeof buffer, kCFStringEncodingUTF8);
    return buffer;
}

// Yields -1 when the key is missing or holds something other than a number, so -1 in a shortcut
// marks a field the record lacks.
int integerIn(CFDictionaryRef record, CFStringRef key) {
    auto number = static_cast<CFNumberRef>(CFDictionaryGetValue(record, key));
    int value = -1;
    if (number && CFGetTypeID(number) == CFNumberGetTypeID())
        CFNumberGetValue(number, kCFNumberIntType, &value);
    return value;
}

// Missing keys leave empty strings and -1 values; prefersText is true only when the stored value
// is exactly the true boolean, so a missing key or false both read as false.
StoredShortcut shortcutOf(CFDictionaryRef record) {
    StoredShortcut shortcut;
    shortcut.plugin = utf8(static_cast<CFStringRef>(CFDictionaryGetValue(record, CFSTR("PLUGIN"))));
    shortcut.name = utf8(static_cast<CFStringRef>(CFDictionaryGetValue(record, CFSTR("NAME"))));
    shortcut.modifiers = integerIn(record, CFSTR("MODIFIERS"));
    shortcut.keyCode = integerIn(record, CFSTR("KEYCODE"));
    shortcut.prefersText = CFDictionaryGetValue(record, CFSTR("PREFERS_TEXT_CONTEXT")) == kCFBooleanTrue;
    return shortcut;
}

// Synchronizing before each read makes a file rewritten on disk, by writeShortcuts or the
// configuration application, be read again rather than served from a cached copy. The returned
// reference owns the copy and is null when the key is absent.
CFRetainPtr<CFPropertyListRef> storedValue(CFStringRef key) {
    SetKeyvaneIdentifiers();
    CFPreferencesAppSynchronize(kKeyvaneIdentifier);
    return adoptCF(CFPreferencesCopyAppValue(key, kKeyvaneIdentifier));
}

// Escapes only '&' and '<', which is enough for text inside an element: "A&B<C" becomes
// "A&amp;B&lt;C".
std::string escapedForXml(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else
            out += c;
    }
    return out;
}

} // namespace

// Returns an empty vector when the key is absent or is not an array; entries that are not
// dictionaries are skipped, and the rest keep their stored order.
std::vector<StoredShortcut> Story::storedShortcuts() const {
    std::vector<StoredShortcut> shortcuts;
    CFRetainPtr<CFPropertyListRef> list = storedValue(CFSTR("CM_SHORTCUTS"));
    if (!list || CFGetTypeID(list.get()) != CFArrayGetTypeID())
        return shortcuts;
    auto array = static_cast<CFArrayRef>(list.get());
    for (CFIndex index = 0; index < CFArrayGetCount(array); ++index) {
        auto record = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(array, index));
        if (record && CFGetTypeID(record) == CFDictionaryGetTypeID())
            shortcuts.push_back(shortcutOf(record));
    }
    return shortcuts;
}

// Returns nullopt when the key is absent or is not a dictionary; only MODIFIERS and KEYCODE are
// written for this record, so its plugin and name read back empty.
std::optional<StoredShortcut> Story::storedMenuShortcut() const {
    CFRetainPtr<CFPropertyListRef> record = storedValue(CFSTR("SHOW_MENU_SHORTCUT"));
    if (!record || CFGetTypeID(record.get()) != CFDictionaryGetTypeID())
        return std::nullopt;
    return shortcutOf(static_cast<CFDictionaryRef>(record.get()));
}

// Writes the whole preferences file as XML text, replacing what was there, rather than going
// through CFPreferences; storedValue synchronizes before reading, so a later read sees this file.
// KEYCHAR is always "k" for shortcuts and "m" for the menu, and numbers go out as written, so -1
// stays -1.
void Story::writeShortcuts(const std::vector<std::pair<StoredShortcut, std::string>>& shortcutsWithSubmenu,
                           std::optional<StoredShortcut> menuShortcut) {
    std::string plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                        "<key>VERSION</key><integer>2</integer>\n<key>CM_SHORTCUTS</key>\n<array>\n";
    for (const auto& [shortcut, submenu] : shortcutsWithSubmenu)
        plist += "<dict><key>PLUGIN</key><string>" + escapedForXml(shortcut.plugin) +
                 "</string><key>SUBMENU</key><string>" + escapedForXml(submenu) +
                 "</string><key>NAME</key><string>" + escapedForXml(shortcut.name) +
                 "</string><key>KEYCHAR</key><string>k</string><key>MODIFIERS</key>"
                 "<integer>" +
                 std::to_string(shortcut.modifiers) + "</integer><key>KEYCODE</key><integer>" +
                 std::to_string(shortcut.keyCode) + "</integer><key>PREFERS_TEXT_CONTEXT</key>" +
                 (shortcut.prefersText ? "<true/>" : "<false/>") + "</dict>\n";
    plist += "</array>\n";
    // Without a menu shortcut the key is left out entirely, and storedMenuShortcut then reads
    // nullopt.
    if (menuShortcut)
        plist += "<key>SHOW_MENU_SHORTCUT</key><dict><key>KEYCHAR</key><string>m</string><key>MODIFIERS</key>"
                 "<integer>" +
                 std::to_string(menuShortcut->modifiers) + "</integer><key>KEYCODE</key><integer>" +
                 std::to_string(menuShortcut->keyCode) + "</integer></dict>\n";
    plist += "</dict>\n</plist>\n";
    testsupport::writeFile(preferencesFile(), plist);
}

// Each path becomes one entry of the returned table: /tmp/a.txt gives the line
// keyvane.file("/tmp/a.txt"),. The script is written into the installed agent bundle's resources,
// replacing any earlier one of the same name.
void Story::addFileProviderForSelectionApp(const std::vector<fs::path>& files) {
    std::string script = "-- The files this application has open, as a file context.\nreturn {\n";
    for (const fs::path& file : files)
        script += "    keyvane.file(\"" + file.string() + "\"),\n";
    script += "}\n";
    testsupport::writeFile(
        agentBundle() / "Contents/Resources/Alias Context Providers/QuillpickSelectionApp.lua", script);
}

} // namespace scenarios
