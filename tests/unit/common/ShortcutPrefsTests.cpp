// ShortcutPrefsTests.cpp - the shortcut list in a real preferences file: written by the code and read
// by plistutil, written by plistutil and read by the code, damaged files, wrong types, migration.
#include "CommonTestSupport.h"

#include <KeyvaneIdentifiers.h>
#include <ShortcutKeys.h>
#include <ShortcutList.h>
#include <ShortcutMigration.h>
#include <ShortcutPrefs.h>
#include <TempHome.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace commontest;
using testsupport::TempHome;

namespace {

// The home is kept behind a pointer so freshHome can swap it. Preference files are looked for
// under the home's config directory.
struct ShortcutPrefsTest : ::testing::Test {
    std::unique_ptr<TempHome> home = std::make_unique<TempHome>();

    void SetUp() override { SetKeyvaneIdentifiers(); }

    // Replaces the home by an empty one, for table cases that each need a clean slate.
    void freshHome() {
        // The old home is destroyed before the new one is made, so the two never exist at the same
        // time.
        home.reset();
        home = std::make_unique<TempHome>();
    }

    // The file path is the preferences folder plus the domain identifier with ".plist" added.
    std::filesystem::path prefsFile(CFStringRef appID) const {
        return home->configHome() / "preferences" / (utf8(appID) + ".plist");
    }

    // Writes an XML property list and converts it to the binary form with plistutil, as another
    // program would leave it.
    void writeDomainWithPlistutil(CFStringRef appID, const std::string& dictBody) {
        // The XML is written into the temporary home, so it goes away together with the home.
        auto xml = home->root() / "input.xml";
        testsupport::writeFile(xml, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                    "<plist version=\"1.0\">\n<dict>\n" +
                                        dictBody + "</dict>\n</plist>\n");
        auto target = prefsFile(appID);
        std::filesystem::create_directories(target.parent_path());
        // The paths are single-quoted for the shell. "-f bin" writes a binary plist, the same kind
        // of file the code under test reads and writes.
        testsupport::runCommand("plistutil -i '" + xml.string() + "' -o '" + target.string() + "' -f bin");
    }

    // Without "-o", plistutil prints the XML to stdout, and runCommand returns it as a string.
    std::string readDomainWithPlistutil(CFStringRef appID) {
        return testsupport::runCommand("plistutil -i '" + prefsFile(appID).string() + "' -f xml");
    }
};

// In these records, MODIFIERS 2304 is 0x0900, which is Command (0x0100) plus Option (0x0800), and
// 256 is Command alone.
const std::string kTwoRecords = R"(<key>CM_SHORTCUTS</key>
<array>
  <dict>
    <key>PLUGIN</key><string>Files.plugin</string>
    <key>SUBMENU</key><string>/</string>
    <key>NAME</key><string>Copy Path</string>
    <key>KEYCHAR</key><string>P</string>
    <key>MODIFIERS</key><integer>2304</integer>
    <key>KEYCODE</key><integer>35</integer>
    <key>PREFERS_TEXT_CONTEXT</key><false/>
  </dict>
  <dict>
    <key>PLUGIN</key><string>Text.plugin</string>
    <key>SUBMENU</key><string>/Change Case</string>
    <key>NAME</key><string>UPPERCASE</string>
    <key>KEYCHAR</key><string>U</string>
    <key>MODIFIERS</key><integer>256</integer>
    <key>KEYCODE</key><integer>32</integer>
    <key>PREFERS_TEXT_CONTEXT</key><true/>
  </dict>
</array>
)";

// Saving writes the list and also a VERSION of 2. The VERSION check matches plistutil's own layout
// of a tab-indented value on the next line.
TEST_F(ShortcutPrefsTest, SavedListIsReadableByPlistutil) {
    CFRetainPtr<CFMutableArrayRef> list = adoptCF(CreateShortcutList());
    AddShortcut(list.get(), CFSTR("Files.plugin"), CFSTR("/Copy"), CFSTR("Copy Path"), CFSTR("P"), 0x0900, 35,
                false);
    AddShortcut(list.get(), CFSTR("Text.plugin"), CFSTR("/"), CFSTR("Count Words"), CFSTR("W"), 0x0100, 13,
                true);
    ASSERT_TRUE(SaveShortcutListToSharedDomain(list.get()));

    std::string xml = readDomainWithPlistutil(kKeyvaneIdentifier);
    EXPECT_NE(xml.find("<key>CM_SHORTCUTS</key>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<string>/Copy</string>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<string>Count Words</string>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<integer>2304</integer>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<key>VERSION</key>\n\t<integer>2</integer>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<true/>"), std::string::npos) << xml;
}

// Reading record 1 back as the Text.plugin entry shows the records keep the order they had in the
// file.
TEST_F(ShortcutPrefsTest, ListWrittenByPlistutilLoadsAsStoredInOrder) {
    writeDomainWithPlistutil(kKeyvaneIdentifier, kTwoRecords);
    CFRetainPtr<CFArrayRef> list = adoptCF(LoadShortcutsFromPrefs(kKeyvaneIdentifier, kShortcutListKey));
    ASSERT_EQ(CFArrayGetCount(list.get()), 2);

    CFStringRef plugin = nullptr, submenu = nullptr, name = nullptr;
    Boolean prefersText = false;
    FetchShortcutMenuItemData(list.get(), 1, &plugin, &submenu, &name, &prefersText);
    EXPECT_EQ(utf8(plugin), "Text.plugin");
    EXPECT_EQ(utf8(submenu), "/Change Case");
    EXPECT_EQ(utf8(name), "UPPERCASE");
    EXPECT_TRUE(prefersText);

    SInt32 modifiers = 0, keyCode = 0;
    // A null key name output is skipped, so only the numbers are fetched.
    FetchShortcutKeyAndModifiers(list.get(), 0, nullptr, &modifiers, &keyCode);
    EXPECT_EQ(modifiers, 2304);
    EXPECT_EQ(keyCode, 35);

    // The mutable load gives an independent copy: appending to it must not change what a fresh
    // load returns.
    CFRetainPtr<CFMutableArrayRef> mutableList =
        adoptCF(LoadMutableShortcutListFromPrefs(kKeyvaneIdentifier, kShortcutListKey));
    ASSERT_EQ(CFArrayGetCount(mutableList.get()), 2);
    AddShortcut(mutableList.get(), CFSTR("X.plugin"), CFSTR("/"), CFSTR("X"), CFSTR("X"), 0, 1, false);
    EXPECT_EQ(CFArrayGetCount(mutableList.get()), 3);
    CFRetainPtr<CFArrayRef> reloaded = adoptCF(LoadShortcutsFromPrefs(kKeyvaneIdentifier, kShortcutListKey));
    EXPECT_EQ(CFArrayGetCount(reloaded.get()), 2) << "the mutable list is a copy";
}

// Every case must load as a non-null empty list, and the mutable form must still accept appends.
TEST_F(ShortcutPrefsTest, AbsentWrongTypeOrDamagedValuesLoadAsEmptyLists) {
    struct Case {
        const char* what;
        std::function<void()> prepare;
    };
    auto domain = kKeyvaneIdentifier;
    const Case cases[] = {
        {"no file", [] {}},
        {"no key", [&] { writeDomainWithPlistutil(domain, "<key>VERSION</key><integer>2</integer>\n"); }},
        {"a string",
         [&] { writeDomainWithPlistutil(domain, "<key>CM_SHORTCUTS</key><string>oops</string>\n"); }},
        {"a dictionary", [&] { writeDomainWithPlistutil(domain, "<key>CM_SHORTCUTS</key><dict/>\n"); }},
        {"garbage bytes",
         [&] { testsupport::writeFile(prefsFile(domain), std::string("bplist00\xff\x01garbage", 17)); }},
        {"truncated XML",
         [&] {
             testsupport::writeFile(prefsFile(domain), "<?xml version=\"1.0\"?><plist><dict><key>CM_SH");
         }},
        {"empty file", [&] { testsupport::writeFile(prefsFile(domain), ""); }},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty home, so a file left by one case cannot affect the next.
        freshHome();
        c.prepare();
        // Synchronizing makes the preferences system drop any values cached from an earlier case
        // and read the file on disk.
        CFPreferencesAppSynchronize(domain);
        CFRetainPtr<CFArrayRef> list = adoptCF(LoadShortcutsFromPrefs(domain, kShortcutListKey));
        ASSERT_TRUE(list) << c.what;
        EXPECT_EQ(CFArrayGetCount(list.get()), 0) << c.what;

        CFRetainPtr<CFMutableArrayRef> mutableList =
            adoptCF(LoadMutableShortcutListFromPrefs(domain, kShortcutListKey));
        ASSERT_TRUE(mutableList) << c.what;
        // Appending to the list shows it really is mutable, not an empty constant array.
        CFArrayAppendValue(mutableList.get(), CFSTR("appendable"));
        EXPECT_EQ(CFArrayGetCount(mutableList.get()), 1) << c.what;
    }
}

TEST_F(ShortcutPrefsTest, NullArgumentsGiveEmptyListsAndSaveNothing) {
    CFRetainPtr<CFArrayRef> list = adoptCF(LoadShortcutsFromPrefs(nullptr, kShortcutListKey));
    EXPECT_EQ(CFArrayGetCount(list.get()), 0);
    list = adoptCF(LoadShortcutsFromPrefs(kKeyvaneIdentifier, nullptr));
    EXPECT_EQ(CFArrayGetCount(list.get()), 0);
    CFRetainPtr<CFMutableArrayRef> mutableList = adoptCF(LoadMutableShortcutListFromPrefs(nullptr, nullptr));
    EXPECT_EQ(CFArrayGetCount(mutableList.get()), 0);

    // Each save leaves out one required argument, so none of them may store anything.
    SaveShortcutsToPrefs(kKeyvaneIdentifier, kShortcutListKey, nullptr);
    SaveShortcutsToPrefs(kKeyvaneIdentifier, nullptr, mutableList.get());
    SaveShortcutsToPrefs(nullptr, kShortcutListKey, mutableList.get());
    CFPreferencesAppSynchronize(kKeyvaneIdentifier);
    CFRetainPtr<CFPropertyListRef> stored =
        adoptCF(CFPreferencesCopyAppValue(kShortcutListKey, kKeyvaneIdentifier));
    // After synchronizing, the key is still missing from the domain.
    EXPECT_FALSE(stored);
}

// CFPreferencesSetAppValue with a NULL value removes the key. The test checks that it is gone from
// the file, not just from memory.
TEST_F(ShortcutPrefsTest, KeysSetToNoValueAreRemoved) {
    CFRetainPtr<CFMutableDictionaryRef> combination =
        adoptCF(CreateShortcutKeyAndModifiersDictionary(CFSTR("Space"), 0x0100, 49));
    CFPreferencesSetAppValue(kShowMenuShortcutKey, combination.get(), kKeyvaneIdentifier);
    CFPreferencesSetAppValue(kBezelImageKey, CFSTR("Classic"), kKeyvaneIdentifier);
    ASSERT_TRUE(CFPreferencesAppSynchronize(kKeyvaneIdentifier));
    // Checking the file shows the value is really on disk before the removal is tried.
    EXPECT_NE(readDomainWithPlistutil(kKeyvaneIdentifier).find("SHOW_MENU_SHORTCUT"), std::string::npos);

    CFRetainPtr<CFPropertyListRef> stored =
        adoptCF(CFPreferencesCopyAppValue(kShowMenuShortcutKey, kKeyvaneIdentifier));
    CFStringRef keyName = nullptr;
    SInt32 modifiers = 0, keyCode = 0;
    CopyShortcutKeyAndModifiers(static_cast<CFDictionaryRef>(stored.get()), &keyName, &modifiers, &keyCode);
    CFRetainPtr<CFStringRef> ownedKeyName = adoptCF(keyName);
    EXPECT_EQ(utf8(keyName), "Space");
    EXPECT_EQ(modifiers, 0x0100);
    EXPECT_EQ(keyCode, 49);

    // Both keys are removed, and synchronizing then writes the domain without them.
    CFPreferencesSetAppValue(kShowMenuShortcutKey, nullptr, kKeyvaneIdentifier);
    CFPreferencesSetAppValue(kBezelImageKey, nullptr, kKeyvaneIdentifier);
    ASSERT_TRUE(CFPreferencesAppSynchronize(kKeyvaneIdentifier));
    std::string xml = readDomainWithPlistutil(kKeyvaneIdentifier);
    EXPECT_EQ(xml.find("SHOW_MENU_SHORTCUT"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("BEZEL_IMAGE"), std::string::npos) << xml;
}

// MigrationRecorder counts how many times the services hook runs. hooks() passes the recorder as
// the context pointer, which the static callback casts back.
struct MigrationRecorder {
    int servicesUpdated = 0;
    static void updateServices(void* context) { ++static_cast<MigrationRecorder*>(context)->servicesUpdated; }
    ShortcutMigrationHooks hooks() { return {this, updateServices}; }
};

TEST_F(ShortcutPrefsTest, MigrationCopiesTheOldListOnceAndNeverWritesTheOldDomain) {
    writeDomainWithPlistutil(kKeyvaneOld32Identifier, kTwoRecords);
    // The old file's bytes are saved so the test can show later that migration never changed them.
    std::string oldBytes = testsupport::readFile(prefsFile(kKeyvaneOld32Identifier));
    MigrationRecorder recorder;
    auto hooks = recorder.hooks();

    CFRetainPtr<CFMutableArrayRef> migrated = adoptCF(MigrateShortcutsFromOldDomain(&hooks));
    ASSERT_TRUE(migrated);
    EXPECT_EQ(CFArrayGetCount(migrated.get()), 2);
    EXPECT_EQ(recorder.servicesUpdated, 1);
    // Migration only returns the list. Nothing appears in the new domain until the caller saves
    // it.
    EXPECT_FALSE(std::filesystem::exists(prefsFile(kKeyvaneIdentifier))) << "the caller saves";
    ASSERT_TRUE(SaveShortcutListToSharedDomain(migrated.get()));

    std::string xml = readDomainWithPlistutil(kKeyvaneIdentifier);
    EXPECT_NE(xml.find("<string>Copy Path</string>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<key>VERSION</key>\n\t<integer>2</integer>"), std::string::npos) << xml;
    EXPECT_EQ(testsupport::readFile(prefsFile(kKeyvaneOld32Identifier)), oldBytes);

    // The save above wrote VERSION into the new domain, so a second migration returns null and
    // does not call the hook again.
    EXPECT_FALSE(adoptCF(MigrateShortcutsFromOldDomain(&hooks))) << "the new domain has a VERSION now";
    EXPECT_EQ(recorder.servicesUpdated, 1);
}

// The older list is taken only when the new domain has neither a numeric "VERSION" nor a list of its
// own: a "VERSION" lost or mistyped by hand must not replace the shortcuts made since.
TEST_F(ShortcutPrefsTest, MigrationConditions) {
    // Each case describes the two domain files, then whether the services hook should run and
    // whether a list should come back.
    struct Case {
        const char* what;
        std::string newDomain; // empty: no file
        std::string oldDomain;
        bool servicesUpdated;
        bool migrated;
    };
    const std::string newVersion = "<key>VERSION</key><integer>2</integer>\n";
    const std::string mistypedVersion = "<key>VERSION</key><string>2</string>\n";
    const std::string oneRecord = R"(<key>CM_SHORTCUTS</key>
<array><dict><key>PLUGIN</key><string>Mine.plugin</string><key>SUBMENU</key><string>/</string>
<key>NAME</key><string>Kept</string></dict></array>
)";
    const std::string emptyList = "<key>CM_SHORTCUTS</key><array/>\n";
    const std::string notAList = "<key>CM_SHORTCUTS</key><string>garbage</string>\n";
    const std::string oldVersion = "<key>VERSION</key><integer>1</integer>\n";
    // From the rows: the hook runs unless the new domain has a numeric VERSION. No list comes back
    // when the new domain holds a list array, even an empty one, or when the old domain has a
    // numeric VERSION. With no old domain, an empty list is still returned.
    const Case cases[] = {
        {"new domain has a VERSION", newVersion, kTwoRecords, false, false},
        {"new domain has a VERSION and a list", newVersion + oneRecord, kTwoRecords, false, false},
        {"old domain has a numeric VERSION", "", kTwoRecords + oldVersion, true, false},
        {"old VERSION is not a number", "", kTwoRecords + "<key>VERSION</key><string>1</string>\n", true,
         true},
        {"new VERSION is not a number, no list", mistypedVersion, kTwoRecords, true, true},
        {"no old domain at all", "", "", true, true},
        {"new list without VERSION", oneRecord, kTwoRecords, true, false},
        {"new list with a mistyped VERSION", mistypedVersion + oneRecord, kTwoRecords, true, false},
        {"new empty list without VERSION", emptyList, kTwoRecords, true, false},
        {"new value that is not a list", notAList, kTwoRecords, true, true},
        {"new list, old numeric VERSION", oneRecord, kTwoRecords + oldVersion, true, false},
    };
    for (const auto& c : cases) {
        freshHome();
        if (!c.newDomain.empty())
            writeDomainWithPlistutil(kKeyvaneIdentifier, c.newDomain);
        if (!c.oldDomain.empty())
            writeDomainWithPlistutil(kKeyvaneOld32Identifier, c.oldDomain);
        // The new file's bytes are kept so the test can show that the migration left the file as
        // it was.
        const std::string newBytes =
            c.newDomain.empty() ? std::string() : testsupport::readFile(prefsFile(kKeyvaneIdentifier));
        // Both domains are synchronized so the migration reads the files just written, not values
        // cached from the previous case.
        CFPreferencesAppSynchronize(kKeyvaneIdentifier);
        CFPreferencesAppSynchronize(kKeyvaneOld32Identifier);
        MigrationRecorder recorder;
        auto hooks = recorder.hooks();
        CFRetainPtr<CFMutableArrayRef> migrated = adoptCF(MigrateShortcutsFromOldDomain(&hooks));
        EXPECT_EQ(recorder.servicesUpdated, c.servicesUpdated ? 1 : 0) << c.what;
        EXPECT_EQ(bool(migrated), c.migrated) << c.what;
        if (migrated)
            EXPECT_EQ(CFArrayGetCount(migrated.get()), c.oldDomain.empty() ? 0 : 2) << c.what;
        if (!c.newDomain.empty())
            EXPECT_EQ(testsupport::readFile(prefsFile(kKeyvaneIdentifier)), newBytes)
                << c.what << ": the migration itself writes nothing";
    }
}

} // namespace
