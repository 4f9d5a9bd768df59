// CopySymbolicHotKeysTests.cpp - the desktop's shortcuts from openbox's rc.xml (found by the desktop's
// name or by the running openbox), from GNOME's settings and from the platform's own list.
// Google Test first: Xlib's macros (None, Bool) would otherwise break its headers.
#include <gtest/gtest.h>

#include "carbon/X11Connection.h"

#include <Carbon/Events.h>
#include <Carbon/SymbolicHotKeys.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFRetainPtr.h>
#include <TempHome.h>
#include <XvfbDisplay.h>

#include <gio/gio.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using testsupport::TempHome;
using testsupport::writeFile;

// One entry of the copied array, flattened so that whole lists can be compared. The defaulted ==
// compares all three fields, which EXPECT_EQ and std::find both rely on.
struct HotKey {
    SInt32 code;
    SInt32 modifiers;
    bool enabled;
    bool operator==(const HotKey&) const = default;
};

// Lets Google Test print a failing HotKey, with the modifiers in hex; std::dec switches the stream
// back to decimal for whatever is streamed next.
std::ostream& operator<<(std::ostream& out, const HotKey& key) {
    return out << "{code " << key.code << ", modifiers 0x" << std::hex << key.modifiers << std::dec
               << (key.enabled ? ", enabled}" : ", disabled}");
}

// Gives -1 when the key is missing or its value is not a CFNumber, so an absent field fails a
// comparison instead of passing as 0.
SInt32 numberOf(CFDictionaryRef dictionary, CFStringRef key) {
    SInt32 value = -1;
    auto number = static_cast<CFNumberRef>(CFDictionaryGetValue(dictionary, key));
    if (number && CFGetTypeID(number) == CFNumberGetTypeID())
        CFNumberGetValue(number, kCFNumberSInt32Type, &value);
    return value;
}

// Runs the call under test and reads each dictionary into a HotKey. EXPECT rather than ASSERT lets
// the caller go on, and a null array gives an empty vector. adoptCF takes over the reference the
// Copy call returned.
std::vector<HotKey> copySymbolicHotKeys() {
    CFArrayRef raw = nullptr;
    EXPECT_EQ(CopySymbolicHotKeys(&raw), noErr);
    auto array = adoptCF(raw);
    std::vector<HotKey> keys;
    if (!array)
        return keys;
    for (CFIndex i = 0; i < CFArrayGetCount(array.get()); ++i) {
        auto dictionary = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(array.get(), i));
        auto enabled = CFDictionaryGetValue(dictionary, kHISymbolicHotKeyEnabled);
        // enabled is true only when the value is kCFBooleanTrue itself. A dictionary without the
        // flag therefore reads as disabled, which the platform-list test relies on.
        keys.push_back({numberOf(dictionary, kHISymbolicHotKeyCode),
                        numberOf(dictionary, kHISymbolicHotKeyModifiers), enabled == kCFBooleanTrue});
    }
    return keys;
}

// The four bindings the rc.xml fixture yields, in file order; tests compare whole vectors, so the
// order counts.
const std::vector<HotKey> kFixtureKeys = {
    {kVK_F4, optionKey, true},
    {kVK_ANSI_E, cmdKey, true},
    {kVK_ANSI_A, controlKey, true},
    {kVK_LeftArrow, shiftKey | optionKey, true},
};

std::string fixture(const char* name) {
    // SYSTEMHOTKEYS_FIXTURES is a folder path supplied by the build.
    return testsupport::readFile(std::string(SYSTEMHOTKEYS_FIXTURES) + "/" + name);
}

// The platform's own list: one disabled entry, one without the enabled flag, and an element that is not
// a dictionary (passed over).
const char* kPlatformList = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>SymbolicHotKeys</key>
  <array>
    <dict>
      <key>kHISymbolicHotKeyCode</key><integer>49</integer>
      <key>kHISymbolicHotKeyModifiers</key><integer>256</integer>
      <key>kHISymbolicHotKeyEnabled</key><false/>
    </dict>
    <string>not a hot key</string>
    <dict>
      <key>kHISymbolicHotKeyCode</key><integer>122</integer>
      <key>kHISymbolicHotKeyModifiers</key><integer>4096</integer>
    </dict>
  </array>
</dict>
</plist>
)";

// Both desktop variables are cleared before and after every test, because setenv changes the whole
// process and a name left by one test would steer the next.
class SymbolicHotKeys : public ::testing::Test {
  protected:
    void SetUp() override {
        unsetenv("XDG_CURRENT_DESKTOP");
        unsetenv("XDG_CONFIG_DIRS");
    }
    void TearDown() override {
        unsetenv("XDG_CURRENT_DESKTOP");
        unsetenv("XDG_CONFIG_DIRS");
    }
    // Each test gets its own temporary home; configHome() and root() name the folders the tests
    // write into.
    TempHome home;
};

TEST_F(SymbolicHotKeys, NullOutArgumentIsAParameterError) {
    EXPECT_EQ(CopySymbolicHotKeys(nullptr), paramErr);
}

TEST_F(SymbolicHotKeys, NoKnownDesktopAndNoListGiveAnEmptyArray) {
    // A user rc.xml is present but no desktop is named and there is no platform list, so the file
    // must not be read.
    writeFile(home.configHome() / "openbox/rc.xml", fixture("rc.xml"));
    EXPECT_TRUE(copySymbolicHotKeys().empty());
}

TEST_F(SymbolicHotKeys, OpenboxDesktopReadsTheUsersRcXml) {
    writeFile(home.configHome() / "openbox/rc.xml", fixture("rc.xml"));
    setenv("XDG_CURRENT_DESKTOP", "openbox", 1);
    EXPECT_EQ(copySymbolicHotKeys(), kFixtureKeys);
}

TEST_F(SymbolicHotKeys, OpenboxFallsBackToTheSystemConfigurationFolders) {
    // Only the second of the two XDG_CONFIG_DIRS entries holds the file, so the lookup has to go
    // past the first. The upper-case desktop name shows the name is matched without regard to
    // case.
    writeFile(home.root() / "xdg-second/openbox/rc.xml", fixture("rc.xml"));
    setenv("XDG_CONFIG_DIRS",
           (home.root().string() + "/xdg-first:" + home.root().string() + "/xdg-second").c_str(), 1);
    setenv("XDG_CURRENT_DESKTOP", "OPENBOX", 1);
    EXPECT_EQ(copySymbolicHotKeys(), kFixtureKeys);
}

TEST_F(SymbolicHotKeys, LxdeReadsItsOwnOpenboxFile) {
    // The plain rc.xml holds an empty configuration, so the fixture keys can only come from
    // lxde-rc.xml.
    writeFile(home.configHome() / "openbox/rc.xml", "<openbox_config/>");
    writeFile(home.configHome() / "openbox/lxde-rc.xml", fixture("rc.xml"));
    setenv("XDG_CURRENT_DESKTOP", "LXDE", 1);
    EXPECT_EQ(copySymbolicHotKeys(), kFixtureKeys);
}

TEST_F(SymbolicHotKeys, MalformedRcXmlGivesNoBindings) {
    writeFile(home.configHome() / "openbox/rc.xml", fixture("broken-rc.xml"));
    setenv("XDG_CURRENT_DESKTOP", "openbox", 1);
    EXPECT_TRUE(copySymbolicHotKeys().empty());
}

TEST_F(SymbolicHotKeys, ThePlatformListFollowsTheDesktopsBindingsAsStored) {
    writeFile(home.configHome() / "openbox/rc.xml", fixture("rc.xml"));
    // The platform list holds 49/256 (kVK_Space, cmdKey) disabled, a string, and 122/4096 (kVK_F1,
    // controlKey) without a flag. The string is skipped, and the two dictionaries follow the
    // desktop's four keys in stored order.
    writeFile(home.configHome() / "preferences/org.macplatform.system.plist", kPlatformList);
    setenv("XDG_CURRENT_DESKTOP", "openbox", 1);
    auto expected = kFixtureKeys;
    expected.push_back({kVK_Space, cmdKey, false});
    expected.push_back({kVK_F1, controlKey, false}); // no flag at all: the dictionary is passed on as it is
    EXPECT_EQ(copySymbolicHotKeys(), expected);
}

TEST_F(SymbolicHotKeys, TheRunningOpenboxNamesItsFileOnTheRootWindow) {
    // Needs the test X display with no window manager, so nothing else sets or reads the root
    // property.
    KEYVANE_REQUIRE_XVFB(testsupport::XvfbDisplay::WindowManager::none);
    writeFile(home.root() / "elsewhere/my-rc.xml", fixture("rc.xml"));
    auto* connection = carbon::x11::Connection::shared();
    ASSERT_NE(connection, nullptr);
    Display* display = connection->display();
    Atom property = connection->atom("_OB_CONFIG_FILE");
    std::string path = (home.root() / "elsewhere/my-rc.xml").string();
    // Points the openbox property at a file outside every configuration folder; XSync makes sure
    // the server holds it before the lookup.
    XChangeProperty(display, connection->root(), property, connection->atom("UTF8_STRING"), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(path.data()),
                    static_cast<int>(path.size()));
    XSync(display, False);
    // Found without any desktop name, and in preference to the user's own rc.xml.
    writeFile(home.configHome() / "openbox/rc.xml", "<openbox_config/>");
    auto keys = copySymbolicHotKeys();
    // The property is removed before checking, so later tests see the root window as it was even
    // when the check fails.
    XDeleteProperty(display, connection->root(), property);
    XSync(display, False);
    EXPECT_EQ(keys, kFixtureKeys);
}

// GNOME's settings on the memory backend, with the fixture schemas (GLib reads both variables once, at
// the first settings call of the process; the temporary home has no schemas of its own).
class GnomeSymbolicHotKeys : public SymbolicHotKeys {
  protected:
    // Both variables are set before the first settings call because GLib reads them once per
    // process. The memory backend keeps writes away from any real user settings.
    void SetUp() override {
        SymbolicHotKeys::SetUp();
        setenv("GSETTINGS_BACKEND", "memory", 1);
        setenv("GSETTINGS_SCHEMA_DIR", SYSTEMHOTKEYS_SCHEMAS, 1);
        windowManager = settingsFor("org.gnome.desktop.wm.keybindings");
        mediaKeys = settingsFor("org.gnome.settings-daemon.plugins.media-keys");
        ASSERT_NE(windowManager, nullptr);
        ASSERT_NE(mediaKeys, nullptr);
    }
    // The memory backend keeps its values for the whole process, so every key is reset to its
    // schema default before the objects are released. customShortcut is null except in the test
    // that creates it.
    void TearDown() override {
        for (GSettings* settings : {windowManager, mediaKeys, customShortcut}) {
            if (!settings)
                continue;
            GSettingsSchema* schema = nullptr;
            // g_object_get hands back its own reference to the schema, which
            // g_settings_schema_unref below releases.
            g_object_get(settings, "settings-schema", &schema, nullptr);
            gchar** keys = g_settings_schema_list_keys(schema);
            for (size_t i = 0; keys[i]; ++i)
                g_settings_reset(settings, keys[i]);
            g_strfreev(keys);
            g_settings_schema_unref(schema);
            g_object_unref(settings);
        }
        SymbolicHotKeys::TearDown();
    }

    // Looks the schema up in the default source, parents included, and returns null when there is
    // no source or no such schema. A path is given only for a relocatable schema, and the new
    // settings object keeps its own hold on the schema.
    static GSettings* settingsFor(const char* id, const char* path = nullptr) {
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, id, TRUE) : nullptr;
        if (!schema)
            return nullptr;
        GSettings* settings = g_settings_new_full(schema, nullptr, path);
        g_settings_schema_unref(schema);
        return settings;
    }

    GSettings* windowManager = nullptr;
    GSettings* mediaKeys = nullptr;
    GSettings* customShortcut = nullptr;
};

bool contains(const std::vector<HotKey>& keys, HotKey key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

TEST_F(GnomeSymbolicHotKeys, TheDefaultsOnAGnomeDesktopOnly) {
    // The GNOME settings count only when the desktop is GNOME. "ubuntu:GNOME" is a colon-separated
    // list in which GNOME is found.
    EXPECT_TRUE(copySymbolicHotKeys().empty());
    setenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME", 1);
    const std::vector<HotKey> expected = {
        {kVK_F4, optionKey, true},
        {kVK_Tab, cmdKey, true},
        {kVK_Tab, optionKey, true},
        {kVK_ANSI_L, cmdKey, true},
    };
    auto keys = copySymbolicHotKeys();
    // Checked by size and membership because the test does not fix the order of the GNOME keys.
    EXPECT_EQ(keys.size(), expected.size());
    for (const HotKey& key : expected)
        EXPECT_TRUE(contains(keys, key)) << key;
}

TEST_F(GnomeSymbolicHotKeys, ChangedAndClearedBindings) {
    setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    // Two entries of the close list parse and "disabled" does not. Emptying switch-applications
    // drops its Tab bindings, leaving three keys: the two close keys and Super-L.
    const char* close[] = {"<Control><Shift>q", "<Super>F12", "disabled", nullptr};
    ASSERT_TRUE(g_settings_set_strv(windowManager, "close", close));
    const char* none[] = {nullptr};
    ASSERT_TRUE(g_settings_set_strv(windowManager, "switch-applications", none));
    auto keys = copySymbolicHotKeys();
    EXPECT_TRUE(contains(keys, {kVK_ANSI_Q, controlKey | shiftKey, true}));
    EXPECT_TRUE(contains(keys, {kVK_F12, cmdKey, true}));
    EXPECT_FALSE(contains(keys, {kVK_F4, optionKey, true}));
    EXPECT_FALSE(contains(keys, {kVK_Tab, optionKey, true}));
    EXPECT_EQ(keys.size(), 3u); // with the screen saver's Super-L
}

TEST_F(GnomeSymbolicHotKeys, CustomShortcutsOfTheUser) {
    const char* path = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/";
    // A relocatable schema, so the instance lives at the path the media-keys list names.
    customShortcut = settingsFor("org.gnome.settings-daemon.plugins.media-keys.custom-keybinding", path);
    ASSERT_NE(customShortcut, nullptr);
    // A path that is no settings path is passed over.
    const char* paths[] = {path, "not-a-path", nullptr};
    ASSERT_TRUE(g_settings_set_strv(mediaKeys, "custom-keybindings", paths));
    ASSERT_TRUE(g_settings_set_string(customShortcut, "binding", "<Super><Alt>k"));

    setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    // The desktop is named only after the writes, which works because the settings are read at the
    // time of the call.
    EXPECT_TRUE(contains(copySymbolicHotKeys(), {kVK_ANSI_K, cmdKey | optionKey, true}));
}

} // namespace
