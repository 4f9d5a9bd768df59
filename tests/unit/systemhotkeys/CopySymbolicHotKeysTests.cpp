// CopySymbolicHotKeysTests.cpp - the desktop's shortcuts from openbox's rc.xml (found by the desktop's
// name or by the running openbox), from GNOME's settings and from the platform's own list.
// Google Test first: Xlib's macros (None, Bool) would otherwise break its headers.
#include <gtest/gtest.h>

#include "X11Connection.h"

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
#include <unistd.h>
#include <vector>

namespace {

using testsupport::TempHome;
using testsupport::writeFile;

// One shortcut as the tests compare it: key code, modifier mask and whether the entry was enabled;
// the defaulted == lets EXPECT_EQ compare whole vectors, element by element and in order.
struct HotKey {
    SInt32 code;
    SInt32 modifiers;
    bool enabled;
    bool operator==(const HotKey&) const = default;
};

// Lets Google Test print a mismatched entry; the mask is printed in hex so its bits are readable,
// and std::dec restores decimal so later numbers in the same message are not printed in hex.
std::ostream& operator<<(std::ostream& out, const HotKey& key) {
    return out << "{code " << key.code << ", modifiers 0x" << std::hex << key.modifiers << std::dec
               << (key.enabled ? ", enabled}" : ", disabled}");
}

// Gives -1 when the key is absent or its value is not a CFNumber, so a malformed entry still
// becomes a comparable HotKey instead of stopping the test here.
SInt32 numberOf(CFDictionaryRef dictionary, CFStringRef key) {
    SInt32 value = -1;
    auto number = static_cast<CFNumberRef>(CFDictionaryGetValue(dictionary, key));
    if (number && CFGetTypeID(number) == CFNumberGetTypeID())
        CFNumberGetValue(number, kCFNumberSInt32Type, &value);
    return value;
}

// Flattens the array that CopySymbolicHotKeys returns into HotKeys in the array's own order; a
// status other than noErr is recorded as a failure, but whatever array came back is still read.
std::vector<HotKey> copySymbolicHotKeys() {
    CFArrayRef raw = nullptr;
    EXPECT_EQ(CopySymbolicHotKeys(&raw), noErr);
    // adoptCF takes over the copied array so it is released when `array` goes out of scope; a null
    // result gives an empty vector.
    auto array = adoptCF(raw);
    std::vector<HotKey> keys;
    if (!array)
        return keys;
    for (CFIndex i = 0; i < CFArrayGetCount(array.get()); ++i) {
        auto dictionary = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(array.get(), i));
        // Compared by pointer with kCFBooleanTrue, so a missing flag and an explicit false both
        // count as disabled.
        auto enabled = CFDictionaryGetValue(dictionary, kHISymbolicHotKeyEnabled);
        keys.push_back({numberOf(dictionary, kHISymbolicHotKeyCode),
                        numberOf(dictionary, kHISymbolicHotKeyModifiers), enabled == kCFBooleanTrue});
    }
    return keys;
}

// The entries the rc.xml fixture is expected to yield, in this order; the tests compare with ==,
// so the order matters as much as the values.
const std::vector<HotKey> kFixtureKeys = {
    {kVK_F4, optionKey, true},
    {kVK_ANSI_E, cmdKey, true},
    {kVK_ANSI_A, controlKey, true},
    {kVK_LeftArrow, shiftKey | optionKey, true},
};

// SYSTEMHOTKEYS_FIXTURES is a macro naming the folder that holds the fixture files.
std::string fixture(const char* name) {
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

// Both variables are cleared before and after each test, so a desktop name or folder list set by
// one test cannot reach the next; each test also gets its own TempHome member.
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
    TempHome home;
};

TEST_F(SymbolicHotKeys, NullOutArgumentIsAParameterError) {
    EXPECT_EQ(CopySymbolicHotKeys(nullptr), paramErr);
}

// The user's rc.xml exists, but with no desktop name set it is not read, so the file alone gives
// no bindings.
TEST_F(SymbolicHotKeys, NoKnownDesktopAndNoListGiveAnEmptyArray) {
    writeFile(home.configHome() / "openbox/rc.xml", fixture("rc.xml"));
    EXPECT_TRUE(copySymbolicHotKeys().empty());
}

TEST_F(SymbolicHotKeys, OpenboxDesktopReadsTheUsersRcXml) {
    writeFile(home.configHome() / "openbox/rc.xml", fixture("rc.xml"));
    setenv("XDG_CURRENT_DESKTOP", "openbox", 1);
    EXPECT_EQ(copySymbolicHotKeys(), kFixtureKeys);
}

// The user has no rc.xml, so the folders of XDG_CONFIG_DIRS are tried: xdg-first has none and
// xdg-second has the fixture; the upper-case "OPENBOX" shows that the desktop name is matched
// without regard to case.
TEST_F(SymbolicHotKeys, OpenboxFallsBackToTheSystemConfigurationFolders) {
    writeFile(home.root() / "xdg-second/openbox/rc.xml", fixture("rc.xml"));
    setenv("XDG_CONFIG_DIRS",
           (home.root().string() + "/xdg-first:" + home.root().string() + "/xdg-second").c_str(), 1);
    setenv("XDG_CURRENT_DESKTOP", "OPENBOX", 1);
    EXPECT_EQ(copySymbolicHotKeys(), kFixtureKeys);
}

// The plain rc.xml holds no bindings, so the expected keys can only come from lxde-rc.xml.
TEST_F(SymbolicHotKeys, LxdeReadsItsOwnOpenboxFile) {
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

// The platform list's entries come after the desktop's; code 49 with 256 is expected as
// {kVK_Space, cmdKey, false}, and the string element is skipped, so exactly two entries are added.
TEST_F(SymbolicHotKeys, ThePlatformListFollowsTheDesktopsBindingsAsStored) {
    writeFile(home.configHome() / "openbox/rc.xml", fixture("rc.xml"));
    writeFile(home.configHome() / "preferences/org.macplatform.system.plist", kPlatformList);
    setenv("XDG_CURRENT_DESKTOP", "openbox", 1);
    auto expected = kFixtureKeys;
    expected.push_back({kVK_Space, cmdKey, false});
    expected.push_back({kVK_F1, controlKey, false}); // no flag at all: the dictionary is passed on as it is
    EXPECT_EQ(copySymbolicHotKeys(), expected);
}

// Needs an X server with no window manager; the path is stored on the root window as an 8-bit
// UTF8_STRING, so the element count equals its byte length.
TEST_F(SymbolicHotKeys, TheRunningOpenboxNamesItsFileOnTheRootWindow) {
    KEYVANE_REQUIRE_XVFB(testsupport::XvfbDisplay::WindowManager::none);
    writeFile(home.root() / "elsewhere/my-rc.xml", fixture("rc.xml"));
    auto* connection = carbon::x11::Connection::shared();
    ASSERT_NE(connection, nullptr);
    Display* display = connection->display();
    Atom property = connection->atom("_OB_CONFIG_FILE");
    std::string path = (home.root() / "elsewhere/my-rc.xml").string();
    XChangeProperty(display, connection->root(), property, connection->atom("UTF8_STRING"), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(path.data()),
                    static_cast<int>(path.size()));
    // XSync makes sure the server holds the property before the lookup reads it.
    XSync(display, False);
    // Found without any desktop name, and in preference to the user's own rc.xml.
    writeFile(home.configHome() / "openbox/rc.xml", "<openbox_config/>");
    auto keys = copySymbolicHotKeys();
    // The property is removed before the check, so later tests on the shared connection do not
    // find it.
    XDeleteProperty(display, connection->root(), property);
    XSync(display, False);
    EXPECT_EQ(keys, kFixtureKeys);
}

// GNOME's settings on the memory backend: the installed schemas' defaults, changed by the test.
class GnomeSymbolicHotKeys : public SymbolicHotKeys {
  protected:
    // When GTEST_SKIP fires here, TearDown still runs, which is why it checks settings and schema
    // for null.
    void SetUp() override {
        SymbolicHotKeys::SetUp();
        // The temporary home's data folders have no schemas; the system's are named directly. GLib reads
        // both variables once, at the first settings call of the process.
        setenv("GSETTINGS_BACKEND", "memory", 1);
        // The first folder with a readable gschemas.compiled is used; if neither has one,
        // GSETTINGS_SCHEMA_DIR is left as it is.
        for (const char* folder : {"/usr/share/glib-2.0/schemas", "/usr/local/share/glib-2.0/schemas"}) {
            if (access((std::string(folder) + "/gschemas.compiled").c_str(), R_OK) == 0) {
                setenv("GSETTINGS_SCHEMA_DIR", folder, 1);
                break;
            }
        }
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        schema = source ? g_settings_schema_source_lookup(source, "org.gnome.desktop.wm.keybindings", TRUE)
                        : nullptr;
        if (!schema)
            GTEST_SKIP() << "GNOME's window-manager schema is not installed";
        settings = g_settings_new_full(schema, nullptr, nullptr);
    }
    // "close" is reset because the memory backend keeps its values for the rest of the process,
    // and the next test would otherwise start from this test's value.
    void TearDown() override {
        if (settings) {
            g_settings_reset(settings, "close");
            g_object_unref(settings);
        }
        if (schema)
            g_settings_schema_unref(schema);
        SymbolicHotKeys::TearDown();
    }
    GSettingsSchema* schema = nullptr;
    GSettings* settings = nullptr;
};

bool contains(const std::vector<HotKey>& keys, HotKey key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// While no desktop name is set, GNOME's binding is not reported; "ubuntu:GNOME" then shows that a
// colon-separated name is matched by its GNOME part, with <Super> mapped to cmdKey.
TEST_F(GnomeSymbolicHotKeys, ReadOnlyOnAGnomeDesktop) {
    const char* close[] = {"<Control><Shift>q", "<Super>F12", nullptr};
    ASSERT_TRUE(g_settings_set_strv(settings, "close", close));
    EXPECT_FALSE(contains(copySymbolicHotKeys(), {kVK_ANSI_Q, controlKey | shiftKey, true}));

    setenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME", 1);
    auto keys = copySymbolicHotKeys();
    EXPECT_TRUE(contains(keys, {kVK_ANSI_Q, controlKey | shiftKey, true}));
    EXPECT_TRUE(contains(keys, {kVK_F12, cmdKey, true}));
}

// The count grows by exactly one when "<Alt>F4" is added, so one accelerator gives one entry,
// <Alt> maps to optionKey, and an empty list contributes nothing.
TEST_F(GnomeSymbolicHotKeys, AClearedBindingIsGone) {
    const char* none[] = {nullptr};
    ASSERT_TRUE(g_settings_set_strv(settings, "close", none));
    setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    const char* close[] = {"<Alt>F4", nullptr};
    auto without = copySymbolicHotKeys();
    ASSERT_TRUE(g_settings_set_strv(settings, "close", close));
    auto with = copySymbolicHotKeys();
    EXPECT_EQ(with.size(), without.size() + 1);
    EXPECT_TRUE(contains(with, {kVK_F4, optionKey, true}));
}

// Custom shortcuts are found through the media-keys list of relocatable paths; "not-a-path" is
// listed as well, and only the valid path's binding is checked.
TEST_F(GnomeSymbolicHotKeys, CustomShortcutsOfTheUser) {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* mediaKeysSchema =
        g_settings_schema_source_lookup(source, "org.gnome.settings-daemon.plugins.media-keys", TRUE);
    GSettingsSchema* customSchema = g_settings_schema_source_lookup(
        source, "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding", TRUE);
    if (!mediaKeysSchema || !customSchema) {
        if (mediaKeysSchema)
            g_settings_schema_unref(mediaKeysSchema);
        if (customSchema)
            g_settings_schema_unref(customSchema);
        GTEST_SKIP() << "GNOME's media-key schemas are not installed";
    }
    const char* path = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/";
    GSettings* mediaKeys = g_settings_new_full(mediaKeysSchema, nullptr, nullptr);
    // The custom-keybinding schema is relocatable, so it is opened at the path that the list
    // names.
    GSettings* custom = g_settings_new_full(customSchema, nullptr, path);
    const char* paths[] = {path, "not-a-path", nullptr};
    g_settings_set_strv(mediaKeys, "custom-keybindings", paths);
    g_settings_set_string(custom, "binding", "<Super><Alt>k");

    setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    EXPECT_TRUE(contains(copySymbolicHotKeys(), {kVK_ANSI_K, cmdKey | optionKey, true}));

    // Both keys are reset before the objects are released, so their values do not stay in the
    // process-wide memory backend for later tests.
    g_settings_reset(mediaKeys, "custom-keybindings");
    g_settings_reset(custom, "binding");
    g_object_unref(custom);
    g_object_unref(mediaKeys);
    g_settings_schema_unref(customSchema);
    g_settings_schema_unref(mediaKeysSchema);
}

} // namespace
