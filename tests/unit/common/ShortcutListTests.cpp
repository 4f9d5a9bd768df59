// ShortcutListTests.cpp - searching, conflict testing, appending and reading shortcut records.
#include "CommonTestSupport.h"

#include <ShortcutKeys.h>
#include <ShortcutList.h>

#include <gtest/gtest.h>

using namespace commontest;

namespace {

// These are the Carbon modifier masks cmdKey, shiftKey, alphaLock and optionKey written out as
// numbers. For example, kCmd | kShift is 0x0300.
constexpr SInt32 kCmd = 0x0100;
constexpr SInt32 kShift = 0x0200;
constexpr SInt32 kAlphaLock = 0x0400;
constexpr SInt32 kOption = 0x0800;

// gtest makes a new fixture for each test, so every test starts with its own empty list from
// CreateShortcutList.
struct ShortcutListTest : ::testing::Test {
    CFRetainPtr<CFMutableArrayRef> list = adoptCF(CreateShortcutList());

    // This wraps AddShortcut so tests can pass C strings. The key name defaults to "K" and
    // prefersText to false when a test does not care about them.
    void add(const char* plugin, const char* submenu, const char* name, SInt32 modifiers, SInt32 keyCode,
             const char* keyName = "K", bool prefersText = false) {
        AddShortcut(list.get(), cfString(plugin).get(), cfString(submenu).get(), cfString(name).get(),
                    cfString(keyName).get(), modifiers, keyCode, prefersText);
    }

    // A record with only the given fields, for the cases the system never writes itself.
    void addRaw(std::initializer_list<std::pair<const char*, CFTypeRef>> fields) {
        // The CFType callbacks make the record retain its keys and values, so the temporary
        // strings can go away. Literal keys such as "NAME" equal the values of the kShortcut key
        // constants, so these raw records are read like stored ones.
        CFRetainPtr<CFMutableDictionaryRef> record = adoptCF(CFDictionaryCreateMutable(
            kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
        for (auto& [key, value] : fields)
            CFDictionarySetValue(record.get(), cfString(key).get(), value);
        CFArrayAppendValue(list.get(), record.get());
    }

    // Only the index is wanted, so all three outputs are passed as null.
    CFIndex find(const char* plugin, const char* submenu, const char* name) {
        return FindShortcut(list.get(), cfString(plugin).get(), cfString(submenu).get(), cfString(name).get(),
                            nullptr, nullptr, nullptr);
    }

    // This asks whether the combination is already held by some command other than the one named
    // by the three strings.
    bool conflict(SInt32 modifiers, SInt32 keyCode, const char* plugin, const char* submenu,
                  const char* name) {
        return HasConflictForHotKey(list.get(), modifiers, keyCode, cfString(plugin).get(),
                                    cfString(submenu).get(), cfString(name).get());
    }
};

TEST_F(ShortcutListTest, AddShortcutWritesAllSevenFieldsWithTheirTypes) {
    add("Files.plugin", "/Copy", "Copy Path", kCmd | kShift, 8, "C", true);
    ASSERT_EQ(CFArrayGetCount(list.get()), 1);
    auto record = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(list.get(), 0));
    // Exactly seven keys: a record carries nothing beyond these fields.
    EXPECT_EQ(CFDictionaryGetCount(record), 7);
    EXPECT_EQ(utf8(static_cast<CFStringRef>(CFDictionaryGetValue(record, kShortcutPluginKey))),
              "Files.plugin");
    EXPECT_EQ(utf8(static_cast<CFStringRef>(CFDictionaryGetValue(record, kShortcutSubmenuKey))), "/Copy");
    EXPECT_EQ(utf8(static_cast<CFStringRef>(CFDictionaryGetValue(record, kShortcutNameKey))), "Copy Path");
    EXPECT_EQ(utf8(static_cast<CFStringRef>(CFDictionaryGetValue(record, kShortcutKeyCharKey))), "C");
    EXPECT_TRUE(CFEqual(CFDictionaryGetValue(record, kShortcutModifiersKey), cfNumber(kCmd | kShift).get()));
    EXPECT_TRUE(CFEqual(CFDictionaryGetValue(record, kShortcutKeyCodeKey), cfNumber(8).get()));
    // The flag is stored as the kCFBooleanTrue singleton, so comparing pointers is enough here.
    EXPECT_EQ(CFDictionaryGetValue(record, kShortcutPrefersTextKey), kCFBooleanTrue);
}

// AddShortcut always appends, even for a command that already has a record, so replacing a
// shortcut means removing the old record and then appending.
TEST_F(ShortcutListTest, AddShortcutNeverReplacesAndReplacementIsRemoveThenAppend) {
    add("A.plugin", "/", "One", kCmd, 1);
    add("A.plugin", "/", "Two", kCmd, 2);
    add("A.plugin", "/", "One", kCmd, 3);
    EXPECT_EQ(CFArrayGetCount(list.get()), 3);
    // Records 0 and 2 both name "One". The search returns the first match it reaches, index 0.
    EXPECT_EQ(find("A.plugin", "/", "One"), 0) << "the lower index of two equal commands wins";

    // Removing "Two" at index 1 leaves the two "One" records. The new "Two" then lands at index 2,
    // which is count − 1.
    CFArrayRemoveValueAtIndex(list.get(), find("A.plugin", "/", "Two"));
    add("A.plugin", "/", "Two", kCmd, 9);
    EXPECT_EQ(find("A.plugin", "/", "Two"), CFArrayGetCount(list.get()) - 1);
}

// All three strings must match exactly: the case of the plug-in and item names matters, and the
// submenu path must match character for character, so "/Sub/" does not find "/Sub".
TEST_F(ShortcutListTest, FindShortcutComparesExactlyAndOnAllThreeNames) {
    add("A.plugin", "/", "Copy", kCmd, 1);
    add("A.plugin", "/Sub", "copy", kCmd, 2);
    add("B.plugin", "/Sub", "Copy", kCmd, 3);
    EXPECT_EQ(find("A.plugin", "/", "Copy"), 0);
    EXPECT_EQ(find("A.plugin", "/Sub", "copy"), 1);
    EXPECT_EQ(find("A.plugin", "/Sub", "Copy"), -1) << "case of the item name matters";
    EXPECT_EQ(find("a.plugin", "/", "Copy"), -1);
    EXPECT_EQ(find("B.plugin", "/Sub/", "Copy"), -1);
}

// The outputs start with sentinel values so the test can see whether a miss writes to them. The
// second record is built without KEYCHAR.
TEST_F(ShortcutListTest, FindShortcutFillsOutputsOnHitAndLeavesThemOnMiss) {
    add("A.plugin", "/", "Copy", kCmd | kOption, 42, "X");
    addRaw({{"PLUGIN", cfString("B.plugin").get()},
            {"SUBMENU", cfString("/").get()},
            {"NAME", cfString("NoKey").get()},
            {"MODIFIERS", cfNumber(kShift).get()},
            {"KEYCODE", cfNumber(7).get()}});

    // Starting from a constant string means an untouched output is still safe to read after the
    // miss.
    CFStringRef keyName = CFSTR("untouched");
    SInt32 modifiers = -5, keyCode = -6;
    EXPECT_EQ(FindShortcut(list.get(), CFSTR("A.plugin"), CFSTR("/"), CFSTR("Missing"), &keyName, &modifiers,
                           &keyCode),
              -1);
    EXPECT_EQ(utf8(keyName), "untouched");
    EXPECT_EQ(modifiers, -5);
    EXPECT_EQ(keyCode, -6);

    EXPECT_EQ(FindShortcut(list.get(), CFSTR("A.plugin"), CFSTR("/"), CFSTR("Copy"), &keyName, &modifiers,
                           &keyCode),
              0);
    // On a hit the key name comes back with a reference the caller owns, so the test adopts it to
    // avoid a leak.
    CFRetainPtr<CFStringRef> ownedKeyName = adoptCF(keyName);
    EXPECT_EQ(utf8(keyName), "X");
    EXPECT_EQ(modifiers, kCmd | kOption);
    EXPECT_EQ(keyCode, 42);

    EXPECT_EQ(FindShortcut(list.get(), CFSTR("B.plugin"), CFSTR("/"), CFSTR("NoKey"), &keyName, &modifiers,
                           &keyCode),
              1);
    // When the key name is missing, null is written. The earlier value is not kept.
    EXPECT_EQ(keyName, nullptr) << "a record without KEYCHAR hands back no key name";
    EXPECT_EQ(modifiers, kShift);
    EXPECT_EQ(keyCode, 7);
}

// The array holds a string that is not a record, then a record whose NAME is the number 1, then a
// real record with the name "1". Only index 2 can match the text "1".
TEST_F(ShortcutListTest, SearchesSkipElementsThatAreNotRecordsAndFieldsOfTheWrongType) {
    CFArrayAppendValue(list.get(), CFSTR("not a record"));
    addRaw({{"PLUGIN", cfString("A.plugin").get()},
            {"SUBMENU", cfString("/").get()},
            {"NAME", cfNumber(1).get()},
            {"MODIFIERS", cfNumber(kCmd).get()},
            {"KEYCODE", cfNumber(1).get()}});
    add("A.plugin", "/", "1", kCmd, 1);
    EXPECT_EQ(find("A.plugin", "/", "1"), 2);
}

// Each row is a query against the single record added in the test, and whether it should count as
// a conflict.
struct ConflictCase {
    const char* what;
    SInt32 modifiers;
    SInt32 keyCode;
    const char* plugin;
    const char* submenu;
    const char* name;
    bool expected;
};

// A conflict needs the same key code and exactly the same modifier bits, held by a record for a
// different command. Any one name that differs makes it different, and Caps Lock counts as a
// modifier bit. The command's own record never conflicts.
TEST_F(ShortcutListTest, HasConflictForHotKey) {
    add("A.plugin", "/Sub", "Copy", kCmd | kShift, 8);
    const ConflictCase cases[] = {
        {"the command's own record", kCmd | kShift, 8, "A.plugin", "/Sub", "Copy", false},
        {"another item name", kCmd | kShift, 8, "A.plugin", "/Sub", "Paste", true},
        {"item name differing in case", kCmd | kShift, 8, "A.plugin", "/Sub", "copy", true},
        {"another plug-in", kCmd | kShift, 8, "B.plugin", "/Sub", "Copy", true},
        {"another submenu", kCmd | kShift, 8, "A.plugin", "/", "Copy", true},
        {"other modifiers", kCmd, 8, "B.plugin", "/Sub", "Other", false},
        {"caps lock is a modifier bit too", kCmd | kShift | kAlphaLock, 8, "B.plugin", "/Sub", "Other",
         false},
        {"another key code", kCmd | kShift, 9, "B.plugin", "/Sub", "Other", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(conflict(c.modifiers, c.keyCode, c.plugin, c.submenu, c.name), c.expected) << c.what;
}

// A record that lacks one of the three names cannot be recognised as the queried command's own
// record. So it still counts as a conflict, even though every name that is present matches.
TEST_F(ShortcutListTest, ConflictWithRecordsMissingAName) {
    for (const char* missing : {"NAME", "PLUGIN", "SUBMENU"}) {
        // The list is rebuilt for each missing field so that only one damaged record is present at
        // a time.
        list = adoptCF(CreateShortcutList());
        std::vector<std::pair<const char*, CFTypeRef>> fields;
        auto plugin = cfString("A.plugin"), submenu = cfString("/"), name = cfString("Copy");
        auto modifiers = cfNumber(kCmd), keyCode = cfNumber(8);
        CFRetainPtr<CFMutableDictionaryRef> record = adoptCF(CFDictionaryCreateMutable(
            kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
        CFDictionarySetValue(record.get(), kShortcutPluginKey, plugin.get());
        CFDictionarySetValue(record.get(), kShortcutSubmenuKey, submenu.get());
        CFDictionarySetValue(record.get(), kShortcutNameKey, name.get());
        CFDictionarySetValue(record.get(), kShortcutModifiersKey, modifiers.get());
        CFDictionarySetValue(record.get(), kShortcutKeyCodeKey, keyCode.get());
        // cfString(missing) equals the matching kShortcut key, so this removes exactly one field.
        CFDictionaryRemoveValue(record.get(), cfString(missing).get());
        CFArrayAppendValue(list.get(), record.get());
        EXPECT_TRUE(conflict(kCmd, 8, "A.plugin", "/", "Copy")) << "record without " << missing;
    }
}

// Neither record holds a usable combination: the first has no MODIFIERS, and the second has
// MODIFIERS as the string "256", not a number. The boolean element is not a record at all.
TEST_F(ShortcutListTest, ConflictIgnoresRecordsWithoutAKeyCombination) {
    addRaw({{"PLUGIN", cfString("A.plugin").get()},
            {"SUBMENU", cfString("/").get()},
            {"NAME", cfString("X").get()},
            {"KEYCODE", cfNumber(8).get()}});
    addRaw({{"PLUGIN", cfString("A.plugin").get()},
            {"SUBMENU", cfString("/").get()},
            {"NAME", cfString("Y").get()},
            {"MODIFIERS", cfString("256").get()},
            {"KEYCODE", cfNumber(8).get()}});
    CFArrayAppendValue(list.get(), kCFBooleanTrue);
    EXPECT_FALSE(conflict(kCmd, 8, "A.plugin", "/", "Other"));
    // Both kCmd (256) and 0 are tried, so neither the text "256" nor the missing field may be read
    // as a modifier value.
    EXPECT_FALSE(conflict(0, 8, "A.plugin", "/", "Other"));
}

// The table shows the rule: a record is bound only when it has a KEYCODE and either a non-empty
// key name or a non-zero code. For example, Unnamed (code 96, empty name) is bound, while Old
// (code 0, no name) is not. The modifiers and code are written even when the result is false, and
// a missing value comes back as 0.
TEST_F(ShortcutListTest, KeyCodeZeroIsTheAKeyAndOnlyARecordWithoutAnyKeyIsUnbound) {
    constexpr SInt32 kControl = 0x1000;
    // Records as stored: A with Control, the bare A, the empty capture, an old record with modifiers and
    // code 0 but no name, a named key without a code, and a key with a code but no name.
    add("A.plugin", "/", "ControlA", kControl, 0, "a");
    add("A.plugin", "/", "BareA", 0, 0, "a");
    add("A.plugin", "/", "Empty", 0, 0, "");
    addRaw({{"NAME", cfString("Old").get()},
            {"MODIFIERS", cfNumber(kControl).get()},
            {"KEYCODE", cfNumber(0).get()}});
    addRaw({{"NAME", cfString("NoCode").get()},
            {"KEYCHAR", cfString("a").get()},
            {"MODIFIERS", cfNumber(0).get()}});
    add("A.plugin", "/", "Unnamed", kControl, 96, "");
    const struct {
        const char* name;
        bool bound;
        SInt32 modifiers;
        SInt32 keyCode;
    } expected[] = {
        {"ControlA", true, kControl, 0}, {"BareA", true, 0, 0},   {"Empty", false, 0, 0},
        {"Old", false, kControl, 0},     {"NoCode", false, 0, 0}, {"Unnamed", true, kControl, 96},
    };
    // The expected rows follow the records one for one, by index.
    ASSERT_EQ(CFArrayGetCount(list.get()), CFIndex(std::size(expected)));
    for (CFIndex i = 0; i < CFArrayGetCount(list.get()); ++i) {
        SInt32 modifiers = -1;
        SInt32 keyCode = -1;
        EXPECT_EQ(bool(FetchShortcutHotKey(list.get(), i, &modifiers, &keyCode)), expected[i].bound)
            << expected[i].name;
        EXPECT_EQ(modifiers, expected[i].modifiers) << expected[i].name;
        EXPECT_EQ(keyCode, expected[i].keyCode) << expected[i].name;
    }
    // Null arguments give false.
    EXPECT_FALSE(CopyShortcutHotKey(nullptr, nullptr, nullptr));

    // Only records with a key take a combination: Control-A is ControlA's, the bare A is BareA's, and
    // the old record's Control with code 0 holds nothing.
    EXPECT_EQ(FindShortcutForHotKey(list.get(), kControl, 0, cfString("A.plugin").get(), cfString("/").get(),
                                    cfString("Other").get()),
              0);
    EXPECT_FALSE(conflict(kControl, 0, "A.plugin", "/", "ControlA")) << "the old record holds no key";
    EXPECT_FALSE(conflict(0, 0, "A.plugin", "/", "BareA"));
    // Empty holds no key, so BareA's bare A (code 0, modifiers 0) is someone else's combination
    // for the command Empty.
    EXPECT_TRUE(conflict(0, 0, "A.plugin", "/", "Empty"));
    // With null names no record is treated as the asking command. The first bound bare A is BareA
    // at index 1, not the unbound Empty at index 2.
    EXPECT_EQ(FindShortcutForHotKey(list.get(), 0, 0, nullptr, nullptr, nullptr), 1)
        << "no command is passed over";
}

// Each output is written only when its field exists with the right type. The strings handed back
// are borrowed from the record, not retained.
TEST_F(ShortcutListTest, FetchShortcutMenuItemDataLeavesMissingOrMistypedFieldsUntouched) {
    add("A.plugin", "/Sub", "Copy", kCmd, 8, "C", true);
    // In this raw record PLUGIN is a number, SUBMENU is missing, and PREFERS_TEXT_CONTEXT is a
    // string. Only NAME is valid.
    addRaw({{"PLUGIN", cfNumber(3).get()},
            {"NAME", cfString("Only Name").get()},
            {"PREFERS_TEXT_CONTEXT", cfString("yes").get()}});
    CFArrayAppendValue(list.get(), CFSTR("junk"));

    auto stored = static_cast<CFStringRef>(CFDictionaryGetValue(
        static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(list.get(), 0)), kShortcutNameKey));
    // The retain count of the stored name is read before the fetch, to show that the fetch adds no
    // reference.
    CFIndex countBefore = CFGetRetainCount(stored);
    CFStringRef plugin = nullptr, submenu = nullptr, name = nullptr;
    Boolean prefersText = false;
    FetchShortcutMenuItemData(list.get(), 0, &plugin, &submenu, &name, &prefersText);
    EXPECT_EQ(utf8(plugin), "A.plugin");
    EXPECT_EQ(utf8(submenu), "/Sub");
    EXPECT_EQ(utf8(name), "Copy");
    EXPECT_TRUE(prefersText);
    EXPECT_EQ(name, stored);
    EXPECT_EQ(CFGetRetainCount(stored), countBefore) << "borrowed, not retained";

    CFStringRef preset = CFSTR("preset");
    plugin = submenu = name = preset;
    // 7 is a value the call would never write, so any change to it shows a write happened.
    prefersText = 7;
    FetchShortcutMenuItemData(list.get(), 1, &plugin, &submenu, &name, &prefersText);
    EXPECT_EQ(plugin, preset);
    EXPECT_EQ(submenu, preset);
    EXPECT_EQ(utf8(name), "Only Name");
    EXPECT_EQ(prefersText, 7);

    name = preset;
    // For an element that is not a record, nothing at all is written.
    FetchShortcutMenuItemData(list.get(), 2, &plugin, &submenu, &name, &prefersText);
    EXPECT_EQ(name, preset);
}

TEST_F(ShortcutListTest, KeyCombinationRecordRoundTripsAndFetchClearsForNonRecords) {
    CFRetainPtr<CFMutableDictionaryRef> combination =
        adoptCF(CreateShortcutKeyAndModifiersDictionary(cfString("F5").get(), kCmd | kAlphaLock, 96));
    ASSERT_TRUE(combination);
    // The dictionary holds three entries: the key name, the modifiers and the key code.
    EXPECT_EQ(CFDictionaryGetCount(combination.get()), 3);

    CFStringRef keyName = nullptr;
    SInt32 modifiers = 0, keyCode = 0;
    CopyShortcutKeyAndModifiers(combination.get(), &keyName, &modifiers, &keyCode);
    CFRetainPtr<CFStringRef> owned = adoptCF(keyName);
    EXPECT_EQ(utf8(keyName), "F5");
    EXPECT_EQ(modifiers, kCmd | kAlphaLock);
    EXPECT_EQ(keyCode, 96);

    // Only the outputs asked for are written.
    CopyShortcutKeyAndModifiers(combination.get(), nullptr, &modifiers, nullptr);
    EXPECT_EQ(modifiers, kCmd | kAlphaLock);

    CFArrayAppendValue(list.get(), combination.get());
    CFArrayAppendValue(list.get(), cfNumber(5).get());
    // In this raw record the KEYCHAR is a number and the MODIFIERS a string, so only KEYCODE is
    // valid.
    addRaw({{"KEYCHAR", cfNumber(1).get()},
            {"MODIFIERS", cfString("x").get()},
            {"KEYCODE", cfNumber(12).get()}});

    FetchShortcutKeyAndModifiers(list.get(), 0, &keyName, &modifiers, &keyCode);
    owned = adoptCF(keyName);
    EXPECT_EQ(utf8(keyName), "F5") << "handed back with a reference despite the name";
    // Two references remain: the stored dictionary's own, and the one just handed to the caller.
    EXPECT_EQ(CFGetRetainCount(keyName), 2);

    CFStringRef stale = CFSTR("stale");
    keyName = stale;
    modifiers = keyCode = 99;
    // Unlike FetchShortcutMenuItemData, this call clears every output for an element that is not a
    // record: a null name and zero numbers, not the stale values.
    FetchShortcutKeyAndModifiers(list.get(), 1, &keyName, &modifiers, &keyCode);
    EXPECT_EQ(keyName, nullptr);
    EXPECT_EQ(modifiers, 0);
    EXPECT_EQ(keyCode, 0);

    // Each field is judged on its own: a mistyped field reads as null or 0, while the valid
    // KEYCODE is still read.
    FetchShortcutKeyAndModifiers(list.get(), 2, &keyName, &modifiers, &keyCode);
    EXPECT_EQ(keyName, nullptr) << "a KEYCHAR that is not a string counts as absent";
    EXPECT_EQ(modifiers, 0);
    EXPECT_EQ(keyCode, 12);
}

} // namespace
