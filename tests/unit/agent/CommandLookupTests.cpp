// CommandLookupTests.cpp - the plug-in by file name, the flat command list and the command by submenu path
// and name.
#include "AgentTestSupport.h"

#include <CommandLookup.h>

#include <AE/AEDescOwner.h>
#include <Carbon/Carbon.h>
// The examples' record helpers are C.
extern "C" {
#include <MenuRecords.h>
}

#include <CoreFoundation/CFRetainPtr.h>
#include <CoreFoundation/CoreFoundation.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using agenttest::cfString;
using agenttest::utf8;

// The URL is created as a directory, so paths with and without a trailing slash compare alike (see
// SubmenuPath).
CFRetainPtr<CFURLRef> directoryURL(const std::string& posixPath) {
    return adoptCF(CFURLCreateWithFileSystemPath(kCFAllocatorDefault, cfString(posixPath).get(),
                                                 kCFURLPOSIXPathStyle, true));
}

// The root with one directory component appended per name, the way the command list's paths are made.
CFRetainPtr<CFURLRef> appendedPath(const std::vector<std::string>& components) {
    // Starts at the root for each call; an empty component list gives the root itself.
    CFRetainPtr<CFURLRef> path = directoryURL("/");
    for (const std::string& component : components)
        path = adoptCF(CFURLCreateCopyAppendingPathComponent(kCFAllocatorDefault, path.get(),
                                                             cfString(component).get(), true));
    return path;
}

CFRetainPtr<CFMutableArrayRef> mutableArray() {
    return adoptCF(CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks));
}

// One line per flat command: "PATH NAME #ID".
std::string describe(CFArrayRef items) {
    std::string out;
    // Entries whose SUBMENU is not a URL, or whose ID is not a number, print "<mistyped>" instead
    // of failing.
    for (CFIndex index = 0; index < CFArrayGetCount(items); ++index) {
        auto item = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(items, index));
        auto path = static_cast<CFURLRef>(CFDictionaryGetValue(item, CFSTR("SUBMENU")));
        auto number = static_cast<CFNumberRef>(CFDictionaryGetValue(item, CFSTR("ID")));
        if (CFGetTypeID(path) != CFURLGetTypeID() || CFGetTypeID(number) != CFNumberGetTypeID()) {
            out += "<mistyped>\n";
            continue;
        }
        SInt32 identifier = 0;
        CFNumberGetValue(number, kCFNumberSInt32Type, &identifier);
        CFRetainPtr<CFStringRef> posix = adoptCF(CFURLCopyFileSystemPath(path, kCFURLPOSIXPathStyle));
        out += utf8(posix.get()) + " " +
               utf8(static_cast<CFStringRef>(CFDictionaryGetValue(item, CFSTR("NAME")))) + " #" +
               std::to_string(identifier) + "\n";
    }
    return out;
}

// An empty Apple-event list, disposed of with the test.
AEDescOwner commandList() {
    AEDescOwner list;
    // Creates a list, not a record; the status is not checked.
    AECreateList(nullptr, 0, false, list.initializeInto());
    return list;
}

CFRetainPtr<CFDictionaryRef> flatCommand(CFTypeRef name, CFTypeRef submenu, CFTypeRef identifier) {
    // Any field passed as null is left out of the dictionary, which lets tests build entries with
    // a key missing.
    CFRetainPtr<CFMutableDictionaryRef> command = adoptCF(CFDictionaryCreateMutable(
        kCFAllocatorDefault, 3, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    if (name)
        CFDictionarySetValue(command.get(), CFSTR("NAME"), name);
    if (submenu)
        CFDictionarySetValue(command.get(), CFSTR("SUBMENU"), submenu);
    if (identifier)
        CFDictionarySetValue(command.get(), CFSTR("ID"), identifier);
    return command;
}

// A 64-bit number, so that tests can create values too large for SInt32, such as 1 << 40.
CFRetainPtr<CFNumberRef> number(SInt64 value) {
    return adoptCF(CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt64Type, &value));
}

} // namespace

TEST(FindPlugin, MatchesTheBundleFileNameExactlyAndReturnsTheFirstMatch) {
    CFRetainPtr<CFURLRef> user = directoryURL("/home/u/.local/share/contextual-menu-items/Tools.plugin");
    CFRetainPtr<CFURLRef> other = directoryURL("/usr/share/contextual-menu-items/Other.plugin");
    CFRetainPtr<CFURLRef> system = directoryURL("/usr/share/contextual-menu-items/Tools.plugin");
    CFRetainPtr<CFMutableArrayRef> list = mutableArray();
    // Non-URL entries in the list are skipped rather than rejected.
    CFArrayAppendValue(list.get(), CFSTR("Tools.plugin")); // not a URL: skipped
    CFArrayAppendValue(list.get(), other.get());
    CFArrayAppendValue(list.get(), user.get());
    CFArrayAppendValue(list.get(), system.get());

    // Two entries share the file name; the one earlier in the array wins, and the very pointer
    // held by the list comes back.
    EXPECT_EQ(FindPlugin(list.get(), CFSTR("Tools.plugin")), user.get()); // the list's own reference
    EXPECT_EQ(FindPlugin(list.get(), CFSTR("Other.plugin")), other.get());
    // Matching is exact: case, a trailing slash, a trailing space or a missing extension all miss.
    for (const char* miss : {"tools.plugin", "TOOLS.PLUGIN", "Tools", "Tools.plugin/", "Tools.plugin ", ""})
        EXPECT_EQ(FindPlugin(list.get(), cfString(miss).get()), nullptr) << miss;
    EXPECT_EQ(FindPlugin(list.get(), nullptr), nullptr);
    EXPECT_EQ(FindPlugin(nullptr, CFSTR("Tools.plugin")), nullptr);
    // Two references: one held by the test's holder and one by the array, so FindPlugin added
    // none.
    EXPECT_EQ(CFGetRetainCount(user.get()), 2) << "returned without a reference of its own";
}

TEST(SubmenuPath, ARebuiltPosixPathEqualsTheAppendedOne) {
    struct Case {
        const char* posix;
        std::vector<std::string> components;
        bool equal;
    } cases[] = {
        {"/", {}, true},
        {"/Tools", {"Tools"}, true},
        {"/Tools/More", {"Tools", "More"}, true},
        {"/Tools/More/", {"Tools", "More"}, true},
        {"/Open With…/Text Édit", {"Open With…", "Text Édit"}, true},
        {"/100% sure/a#b?c", {"100% sure", "a#b?c"}, true},
        {"/Tools", {"tools"}, false},
        {"/Tools/More", {"Tools"}, false},
        {"/", {"Tools"}, false},
    };
    for (const Case& c : cases) {
        CFRetainPtr<CFURLRef> rebuilt = directoryURL(c.posix);
        CFRetainPtr<CFURLRef> appended = appendedPath(c.components);
        ASSERT_TRUE(rebuilt && appended) << c.posix;
        EXPECT_EQ(static_cast<bool>(CFEqual(rebuilt.get(), appended.get())), c.equal) << c.posix;
        if (c.equal) {
            // Equal URLs must also hash alike, so that they can be used as keys.
            EXPECT_EQ(CFHash(rebuilt.get()), CFHash(appended.get())) << c.posix;
        }
    }
}

TEST(BuildContextualMenuItemsList, FlattensDepthFirstWithEveryNamedItemListed) {
    AEDescOwner top = commandList(), tools = commandList(), more = commandList();
    ASSERT_EQ(AddMenuCommand(more.get(), "Deep", 30, 0, 0), noErr);
    ASSERT_EQ(AddMenuCommand(tools.get(), "Sharpen", 20, kMenuItemAttrDisabled, 0), noErr);
    // Tools lists Sharpen, then the More submenu, then Blur, so depth-first order puts Deep
    // between them.
    ASSERT_EQ(AddSubmenu(tools.get(), "More", more.get()), noErr);
    ASSERT_EQ(AddMenuCommand(tools.get(), "Blur", 21, kMenuItemAttrHidden, 0), noErr);
    ASSERT_EQ(AddMenuCommand(top.get(), "First", 1, 0, 0), noErr);
    // A separator is listed as a command named "-" with ID 0, while "-Rule" stays an ordinary
    // name.
    ASSERT_EQ(AddMenuSeparator(top.get()), noErr);
    ASSERT_EQ(AddMenuCommand(top.get(), "-Rule", 2, 0, 0), noErr);
    ASSERT_EQ(AddSubmenu(top.get(), "Tools", tools.get()), noErr);
    SInt32 notARecord = 7;
    // A bare number and a record with an ID but no name are both left out of the flat list.
    ASSERT_EQ(AEPutPtr(top.get(), 0, typeSInt32, &notARecord, sizeof notARecord), noErr);
    AEDescOwner untitled;
    ASSERT_EQ(AECreateList(nullptr, 0, true, untitled.initializeInto()), noErr);
    SInt32 untitledID = 9;
    AEPutKeyPtr(untitled.get(), keyContextualMenuCommandID, typeSInt32, &untitledID, sizeof untitledID);
    ASSERT_EQ(AEPutDesc(top.get(), 0, untitled.get()), noErr);
    ASSERT_EQ(AddMenuCommand(top.get(), "Last", -5, 0, 0), noErr);

    CFRetainPtr<CFMutableArrayRef> items = mutableArray();
    CFRetainPtr<CFURLRef> root = directoryURL("/");
    EXPECT_EQ(BuildContextualMenuItemsList(top.get(), items.get(), root.get()), noErr);
    // Disabled and hidden commands are still listed, and the negative ID is kept as it is.
    EXPECT_EQ(describe(items.get()), "/ First #1\n"
                                     "/ - #0\n"
                                     "/ -Rule #2\n"
                                     "/Tools Sharpen #20\n"
                                     "/Tools/More Deep #30\n"
                                     "/Tools Blur #21\n"
                                     "/ Last #-5\n");

    // The top level's entries hold the very URL they were given.
    auto first = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(items.get(), 0));
    // Pointer equality: the root URL is stored as given, not copied.
    EXPECT_EQ(CFDictionaryGetValue(first, CFSTR("SUBMENU")), root.get());

    // Appending goes on from what the array holds.
    EXPECT_EQ(BuildContextualMenuItemsList(more.get(), items.get(), root.get()), noErr);
    // The 7 earlier entries stay in place and More's single command is appended, giving 8.
    EXPECT_EQ(CFArrayGetCount(items.get()), 8);
}

TEST(BuildContextualMenuItemsList, ReportsAListThatCannotBeCounted) {
    AEDesc text;
    const UniChar characters[] = {'h', 'i'};
    ASSERT_EQ(AECreateDesc(typeUnicodeText, characters, sizeof characters, &text), noErr);
    CFRetainPtr<CFMutableArrayRef> items = mutableArray();
    CFRetainPtr<CFURLRef> root = directoryURL("/");
    // A text descriptor cannot be counted as a list, so an error is returned and nothing is added.
    EXPECT_NE(BuildContextualMenuItemsList(&text, items.get(), root.get()), noErr);
    EXPECT_EQ(CFArrayGetCount(items.get()), 0);
    AEDisposeDesc(&text);

    AEDescOwner empty = commandList();
    // An empty list succeeds and adds nothing.
    EXPECT_EQ(BuildContextualMenuItemsList(empty.get(), items.get(), root.get()), noErr);
    EXPECT_EQ(CFArrayGetCount(items.get()), 0);
}

TEST(FindMenuItem, MatchesNameExactlyAndTheSubmenuPathByURLEquality) {
    AEDescOwner top = commandList(), tools = commandList(), more = commandList();
    // Two commands with the same name in one submenu, so the test can show which one a search
    // returns.
    ASSERT_EQ(AddMenuCommand(more.get(), "Same", 31, 0, 0), noErr);
    ASSERT_EQ(AddMenuCommand(more.get(), "Same", 32, 0, 0), noErr);
    ASSERT_EQ(AddSubmenu(tools.get(), "More", more.get()), noErr);
    ASSERT_EQ(AddMenuCommand(top.get(), "Same", 1, 0, 0), noErr);
    ASSERT_EQ(AddSubmenu(top.get(), "Tools", tools.get()), noErr);
    CFRetainPtr<CFMutableArrayRef> items = mutableArray();
    ASSERT_EQ(BuildContextualMenuItemsList(top.get(), items.get(), directoryURL("/").get()), noErr);

    struct Case {
        const char* path;
        const char* name;
        SInt32 expected; // 0: not found
    } cases[] = {
        {"/", "Same", 1},
        {"/Tools/More", "Same", 31}, // the first of two equal names
        {"/Tools/More/", "Same", 31},
        {"/Tools", "Same", 0},
        {"/tools/more", "Same", 0},
        {"/Tools/More", "same", 0},
        {"/Tools/More", "Same ", 0},
        {"/", "More", 0}, // a submenu is not a command
    };
    for (const Case& c : cases) {
        // -77 is a sentinel that shows the ID is left untouched on a miss.
        SInt32 commandID = -77;
        Boolean found =
            FindMenuItem(items.get(), directoryURL(c.path).get(), cfString(c.name).get(), &commandID);
        EXPECT_EQ(static_cast<bool>(found), c.expected != 0) << c.path << " " << c.name;
        EXPECT_EQ(commandID, c.expected ? c.expected : -77) << c.path << " " << c.name;

        // A shortcut's run walks the plug-in's list instead, with the same answer.
        SInt32 walkedID = -77;
        // Walking the Apple Event list from the root must agree with the flat search, including
        // the miss cases and the first-of-two rule.
        Boolean walked = FindCommandInList(top.get(), directoryURL("/").get(), directoryURL(c.path).get(),
                                           cfString(c.name).get(), &walkedID);
        EXPECT_EQ(static_cast<bool>(walked), c.expected != 0) << "walked: " << c.path << " " << c.name;
        EXPECT_EQ(walkedID, commandID) << "walked: " << c.path << " " << c.name;
    }
}

TEST(FindMenuItem, SkipsEntriesWithMistypedFields) {
    CFRetainPtr<CFURLRef> root = directoryURL("/");
    CFRetainPtr<CFStringRef> rootText = cfString("/");
    CFRetainPtr<CFMutableArrayRef> items = mutableArray();
    CFArrayAppendValue(items.get(), CFSTR("Run")); // not a dictionary
    // Every entry but the last has one field of the wrong type or missing; only ID 5 is fully well
    // typed.
    CFArrayAppendValue(items.get(),
                       flatCommand(CFSTR("Run"), rootText.get(), number(1).get()).get());     // path as text
    CFArrayAppendValue(items.get(), flatCommand(CFSTR("Run"), root.get(), CFSTR("2")).get()); // ID as text
    CFArrayAppendValue(items.get(),
                       flatCommand(CFSTR("Run"), root.get(), number(1LL << 40).get()).get()); // too big
    CFArrayAppendValue(items.get(), flatCommand(number(3).get(), root.get(), number(3).get()).get());
    CFArrayAppendValue(items.get(), flatCommand(CFSTR("Run"), nullptr, number(4).get()).get());
    CFArrayAppendValue(items.get(), flatCommand(CFSTR("Run"), root.get(), number(5).get()).get());

    SInt32 commandID = 0;
    EXPECT_TRUE(FindMenuItem(items.get(), root.get(), CFSTR("Run"), &commandID));
    EXPECT_EQ(commandID, 5);
    // A null list, a null path or a null name each give false.
    EXPECT_FALSE(FindMenuItem(nullptr, root.get(), CFSTR("Run"), &commandID));
    EXPECT_FALSE(FindMenuItem(items.get(), nullptr, CFSTR("Run"), &commandID));
    EXPECT_FALSE(FindMenuItem(items.get(), root.get(), nullptr, &commandID));
}
