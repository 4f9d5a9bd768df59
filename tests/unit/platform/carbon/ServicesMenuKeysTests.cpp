// ServicesMenuKeysTests.cpp - the Services commands' key equivalents from the user's services registry.
#include <Carbon/Menus.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFRetainPtr.h>
#include <TempHome.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One registry entry, flattened. modifiers stays -1 when the dictionary has no modifier number,
// and the defaulted == lets EXPECT_EQ compare whole vectors.
struct ServiceKey {
    std::string provider;
    std::string item;
    std::string character;
    SInt32 modifiers;
    bool operator==(const ServiceKey&) const = default;
};

// Lets Google Test print both vectors readably when they differ.
std::ostream& operator<<(std::ostream& out, const ServiceKey& key) {
    return out << "{" << key.provider << ", " << key.item << ", " << key.character << ", " << key.modifiers
               << "}";
}

std::string text(CFDictionaryRef dictionary, CFStringRef key) {
    auto string = static_cast<CFStringRef>(CFDictionaryGetValue(dictionary, key));
    // The buffer starts empty, so a missing key gives an empty string.
    char buffer[128] = "";
    if (string)
        CFStringGetCString(string, buffer, sizeof buffer, kCFStringEncodingUTF8);
    return buffer;
}

// Turns the copied CFArray into ServiceKeys. adoptCF takes ownership so the array is released, and
// a null array gives an empty vector.
std::vector<ServiceKey> copyServiceKeys() {
    CFArrayRef raw = nullptr;
    EXPECT_EQ(CopyServicesMenuCommandKeys(&raw), noErr);
    auto array = adoptCF(raw);
    std::vector<ServiceKey> keys;
    for (CFIndex i = 0; array && i < CFArrayGetCount(array.get()); ++i) {
        auto dictionary = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(array.get(), i));
        SInt32 modifiers = -1;
        if (auto number =
                static_cast<CFNumberRef>(CFDictionaryGetValue(dictionary, kHIServicesMenuKeyModifiers)))
            CFNumberGetValue(number, kCFNumberSInt32Type, &modifiers);
        keys.push_back({text(dictionary, kHIServicesMenuProviderName),
                        text(dictionary, kHIServicesMenuItemName), text(dictionary, kHIServicesMenuCharCode),
                        modifiers});
    }
    return keys;
}

std::string record(const std::string& bundlePath, const std::string& services) {
    // The bundle path and the NSServices array contents are inserted verbatim. A test passes "" to
    // make a record with no services.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
  <key>NSBundlePath</key><string>)" +
           bundlePath + R"(</string>
  <key>NSServices</key>
  <array>)" +
           services +
           R"(</array>
</dict>
</plist>
)";
}

TEST(ServicesMenuKeys, NullOutArgumentIsAParameterError) {
    EXPECT_EQ(CopyServicesMenuCommandKeys(nullptr), paramErr);
}

TEST(ServicesMenuKeys, NoRegistryMeansNoKeys) {
    // TempHome gives a fresh home with no services folder, so the call must succeed and return
    // nothing.
    testsupport::TempHome home;
    EXPECT_TRUE(copyServiceKeys().empty());
}

TEST(ServicesMenuKeys, EntriesWithAKeyEquivalentInFileOrder) {
    testsupport::TempHome home;
    auto folder = home.dataHome() / "macplatform/services";
    testsupport::writeFile(folder / "b.notes.plist", record("/opt/apps/Notes.app", R"(
    <dict>
      <key>NSMenuItem</key><dict><key>default</key><string>Notes/Make Note</string></dict>
      <key>NSKeyEquivalent</key><dict><key>default</key><string>L</string></dict>
    </dict>
    <dict>
      <key>NSMenuItem</key><dict><key>default</key><string>Notes/Without Key</string></dict>
    </dict>
    <dict>
      <key>NSMenuItem</key><string>Notes/Empty Key</string>
      <key>NSKeyEquivalent</key><string></string>
    </dict>
    <dict>
      <key>NSMenuItem</key><string>Notes/Number Key</string>
      <key>NSKeyEquivalent</key><integer>7</integer>
    </dict>
    <string>not an entry</string>
    <dict>
      <key>NSMenuItem</key><string>Notes/Search</string>
      <key>NSKeyEquivalent</key><string>f</string>
    </dict>)"));
    testsupport::writeFile(folder / "a.mail.plist", record("/opt/apps/Mail.app", R"(
    <dict>
      <key>NSMenuItem</key><dict><key>default</key><string>Mail/Send Selection</string></dict>
      <key>NSKeyEquivalent</key><dict><key>default</key><string>M</string></dict>
    </dict>)"));
    testsupport::writeFile(folder / "c.broken.plist", "not a property list");
    // Neither a file that is not a property list nor a name that does not end in ".plist" may add
    // entries.
    testsupport::writeFile(folder / "d.notes.plist.new-42", record("/opt/apps/Half.app", ""));

    // "a.mail" comes before "b.notes" although written second, so files are read in name order.
    // Entries with no key, an empty key, a number key, or that are not dictionaries are dropped.
    // An upper-case key equivalent carries kMenuShiftModifier and a lower-case one none, and the
    // provider is the bundle folder's name without ".app".
    const std::vector<ServiceKey> expected = {
        {"Mail", "Mail/Send Selection", "M", kMenuShiftModifier},
        {"Notes", "Notes/Make Note", "L", kMenuShiftModifier},
        {"Notes", "Notes/Search", "f", kMenuNoModifiers},
    };
    EXPECT_EQ(copyServiceKeys(), expected);
}

} // namespace
