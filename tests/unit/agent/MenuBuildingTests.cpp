// MenuBuildingTests.cpp - menus built from test plug-ins' command lists: item kinds, alternates, submenu
// paths, item records.
#include "AgentTestSupport.h"

#include <MenuDescriber.h>
#include <TempHome.h>

#include <AE/AEDataModel.h>
#include <AE/AEDescOwner.h>
#include <AppKit/NSMenu.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace agenttest;
namespace fs = std::filesystem;

using testsupport::describeMenu;

namespace {

// Builds the path of a test plug-in bundle under the test bundle directory; for example
// "MenuScript" gives test-plugins/MenuScript.plugin.
fs::path testPlugin(const std::string& name) {
    return testsupport::bundleDir() / "test-plugins" / (name + ".plugin");
}

// The URL is made with the directory flag set because a plug-in bundle is a directory. adoptCF
// hands ownership of the new URL to the returned pointer.
CFRetainPtr<CFURLRef> pluginURL(const std::string& name) {
    return adoptCF(CFURLCreateWithFileSystemPath(
        kCFAllocatorDefault, cfString(testPlugin(name).string()).get(), kCFURLPOSIXPathStyle, true));
}

// A text context ("utxt"), or an empty list of files.
AEDescOwner makeContext(bool text) {
    // The same MenuScript plug-in is asked with either kind of context. The records it produces
    // carry PREFERS_TEXT_CONTEXT true only for the text context (see
    // CommandItemsCarryTheFiveFieldRecord).
    AEDescOwner context;
    if (text) {
        const UniChar characters[] = {'h', 'i'};
        // sizeof characters is 4 bytes: two 16-bit UniChars, with no terminator.
        AECreateDesc(typeUnicodeText, characters, sizeof characters, context.initializeInto());
    } else {
        // An empty descriptor list (isRecord false), so a list with zero items stands for "no
        // files".
        AECreateList(nullptr, 0, false, context.initializeInto());
    }
    return context;
}

class MenuBuilding : public ::testing::Test {
  protected:
    // The MenuScript plug-in reads its lines from the file this variable names. build rewrites
    // that file before every menu, so one test can build several menus.
    void SetUp() override { setenv("KEYVANE_TEST_MENU_SCRIPT", (home.root() / "menu.txt").c_str(), 1); }
    void TearDown() override {
        // Unset again so the script path does not leak into later tests that load MenuScript.
        unsetenv("KEYVANE_TEST_MENU_SCRIPT");
        // The agent keeps loaded plug-ins for good; the test gives their instances back to stay leak-free.
        for (LoadedPlugin* loaded = delegate.mLoadedPluginChain; loaded; loaded = loaded->next)
            (*loaded->interface)->Release(loaded->interface);
    }

    // Script lines read "item <attributes> <modifiers> <id> <title>", "untitled <attributes>
    // <modifiers> <id>", "submenu <name>" … "end", or "status <code>". Each call builds a fresh
    // "Items" menu from the newly written script, so outputs from earlier builds in the same test
    // do not carry over.
    NSRef<NSMenu> build(const std::string& script, bool text = false) {
        testsupport::writeFile(home.root() / "menu.txt", script);
        NSRef<NSMenu> menu = NSMenu::create(CFSTR("Items"));
        AEDescOwner context = makeContext(text);
        delegate.buildMenu(menu.get(), pluginURL("MenuScript").get(), context.get());
        return menu;
    }

    testsupport::TempHome home;
    ObservedDelegate delegate;
};

// Command items hold their record dictionary as the represented object. Separators and submenu
// parents hold none, so the lookup returns null for them instead of reading a missing dictionary.
CFTypeRef recordValue(NSMenuItem* item, const char* key) {
    auto record = static_cast<CFDictionaryRef>(item->representedObject());
    return record ? CFDictionaryGetValue(record, cfString(key).get()) : nullptr;
}

// The record's SUBMENU string is the item's slash-separated path; "/" means the top level.
std::string submenuOf(NSMenuItem* item) {
    return utf8(static_cast<CFStringRef>(recordValue(item, "SUBMENU")));
}

} // namespace

// In describeMenu's output "-" is a separator and "[title]" an ordinary item. The attribute bits
// used here are 0x40 separator, 0x100 IgnoreMeta, 0x1 disabled, 0x20 hidden and 0x80 header. Only
// a title starting with "-" or the 0x40 bit makes a separator. An untitled record yields nothing
// unless it is a separator.
TEST_F(MenuBuilding, TitlesAndAttributesDecideTheKindOfItem) {
    struct Case {
        const char* line;
        const char* expected;
    } cases[] = {
        {"item 0 0 1 -", "-\n"},
        {"item 0 0 1 -Rule", "-\n"},
        {"item 0x100 0 1 -", "[-]\n"}, // IgnoreMeta takes the title literally
        {"item 0x100 0 1 -Rule", "[-Rule]\n"},
        {"item 0x40 0 1 Named", "-\n"}, // the separator attribute wins over the title
        {"item 0x140 0 1 -", "-\n"},
        {"item 0 0 1 ", "[]\n"},    // an empty title is an ordinary item
        {"untitled 0 0 1", ""},     // no title: nothing
        {"untitled 0x100 0 1", ""}, // an ordinary item still needs a name
        {"untitled 0x40 0 1", "-\n"},
        {"item 0x1 0 1 Disabled", "[Disabled]\n"}, // added enabled
        {"item 0x20 0 1 Hidden", "[Hidden]\n"},    // shown
        {"item 0x80 0 1 Header", "[Header]\n"},
        {"notrecord", ""},
    };
    // Each case gets its own menu, so one case's output never shows up in the next.
    for (const Case& c : cases) {
        NSRef<NSMenu> menu = build(std::string(c.line) + "\n");
        EXPECT_EQ(describeMenu(menu.get()), c.expected) << c.line;
    }
}

// Bit 0x8 marks a dynamic item. An alternate's key mask comes from the three modifier bits: 1
// gives 0x20000, 2 gives 0x80000 and 4 gives 0x40000, so 5 = 1|4 gives 0x20000|0x40000 = 0x60000.
TEST_F(MenuBuilding, DynamicItemsBecomeAlternatesOfThePreviousDynamicItem) {
    NSRef<NSMenu> menu = build("item 0x8 0 1 A\n"
                               "item 0x8 2 2 B\n"
                               "item 0x8 5 3 C\n");
    // A is the first of the group and gets no mask. B (modifiers 2) and C (modifiers 5) both
    // become alternates of the dynamic item before them.
    EXPECT_EQ(describeMenu(menu.get()), "[A]\n[B] alt 0x80000\n[C] alt 0x60000\n");

    // Attributes 0x18 are dynamic 0x8 plus 0x10, which keeps C from being an alternate. C then
    // heads the group, and D (modifiers 1, mask 0x20000) becomes its alternate.
    menu = build("item 0x8 0 1 A\n"
                 "item 0x18 5 3 C\n" // NotPreviousAlternate starts a new group
                 "item 0x8 1 4 D\n");
    EXPECT_EQ(describeMenu(menu.get()), "[A]\n[C]\n[D] alt 0x20000\n");

    // No modifier bit of the three (Command-less bit 8 is not looked at): an alternate with mask 0.
    menu = build("item 0x8 0 1 A\nitem 0x8 8 2 B\n");
    // Modifiers 8 sets none of bits 1, 2 and 4, so B is still an alternate but with mask 0.
    EXPECT_EQ(describeMenu(menu.get()), "[A]\n[B] alt 0x0\n");

    // A non-dynamic item ends the group.
    menu = build("item 0x8 0 1 A\nitem 0 0 2 Plain\nitem 0x8 2 3 B\n");
    EXPECT_EQ(describeMenu(menu.get()), "[A]\n[Plain]\n[B]\n");
}

// The "previous record was dynamic" flag is set by every record read, even one that adds no item.
// An element that is not a record leaves it untouched.
TEST_F(MenuBuilding, RecordsThatAddNothingStillCountForTheNextAlternate) {
    // An untitled dynamic record and a dynamic separator set the flag.
    NSRef<NSMenu> menu = build("untitled 0x8 0 1\nitem 0x8 2 2 B\n");
    // The untitled dynamic record adds no item, yet B still becomes an alternate with mask
    // 0x80000.
    EXPECT_EQ(describeMenu(menu.get()), "[B] alt 0x80000\n");
    menu = build("item 0x48 0 1 -\nitem 0x8 2 2 B\n");
    EXPECT_EQ(describeMenu(menu.get()), "-\n[B] alt 0x80000\n");
    // An untitled non-dynamic record clears it.
    menu = build("item 0x8 0 1 A\nuntitled 0 0 2\nitem 0x8 2 3 B\n");
    EXPECT_EQ(describeMenu(menu.get()), "[A]\n[B]\n");
    // An element that is not a record leaves it as the last record read set it.
    menu = build("item 0x8 0 1 A\nnotrecord\nitem 0x8 2 3 B\n");
    EXPECT_EQ(describeMenu(menu.get()), "[A]\n[B] alt 0x80000\n");
    menu = build("item 0 0 1 A\nnotrecord\nitem 0x8 2 3 B\n");
    EXPECT_EQ(describeMenu(menu.get()), "[A]\n[B]\n");
}

// "submenu"/"end" pairs nest. describeMenu indents each level by two spaces, and each command's
// SUBMENU path joins the names of the enclosing submenus.
TEST_F(MenuBuilding, SubmenusAreBuiltDepthFirstAndCommandsCarryTheirPath) {
    NSRef<NSMenu> menu = build("item 0 0 1 Top\n"
                               "submenu Tools\n"
                               "item 0 0 2 Sharpen\n"
                               "submenu More\n"
                               "item 0 0 3 Deeper\n"
                               "end\n"
                               "end\n"
                               "item 0 0 4 After\n");
    ASSERT_EQ(describeMenu(menu.get()), "[Top]\n[Tools]\n  [Sharpen]\n  [More]\n    [Deeper]\n[After]\n");

    NSMenuItem* tools = menu->itemAtIndex(1);
    ASSERT_NE(tools->submenu(), nullptr);
    EXPECT_EQ(utf8(tools->submenu()->title()), "Tools");
    // The Tools parent item only holds the submenu; it has no command record.
    EXPECT_EQ(tools->representedObject(), nullptr); // submenu parents carry no record
    NSMenuItem* more = tools->submenu()->itemAtIndex(1);
    NSMenuItem* deeper = more->submenu()->itemAtIndex(0);

    // After "end" the path returns to the outer level, which is why "After" at index 2 is back to
    // "/".
    EXPECT_EQ(submenuOf(menu->itemAtIndex(0)), "/");
    EXPECT_EQ(submenuOf(tools->submenu()->itemAtIndex(0)), "/Tools");
    EXPECT_EQ(submenuOf(deeper), "/Tools/More");
    EXPECT_EQ(submenuOf(menu->itemAtIndex(2)), "/");
}

// The record has exactly five entries. Four of them are checked here: PLUGIN_URL, NAME, ID and
// PREFERS_TEXT_CONTEXT.
TEST_F(MenuBuilding, CommandItemsCarryTheFiveFieldRecord) {
    NSRef<NSMenu> menu = build("item 0 0 42 Answer\nitem 0x40 0 1 -\n");
    NSMenuItem* item = menu->itemAtIndex(0);
    auto record = static_cast<CFDictionaryRef>(item->representedObject());
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(CFGetTypeID(record), CFDictionaryGetTypeID());
    EXPECT_EQ(CFDictionaryGetCount(record), 5);
    EXPECT_TRUE(CFEqual(recordValue(item, "PLUGIN_URL"), pluginURL("MenuScript").get()));
    EXPECT_EQ(utf8(static_cast<CFStringRef>(recordValue(item, "NAME"))), "Answer");
    SInt32 identifier = 0;
    CFNumberGetValue(static_cast<CFNumberRef>(recordValue(item, "ID")), kCFNumberSInt32Type, &identifier);
    EXPECT_EQ(identifier, 42);
    // False because build used the empty file list as context.
    EXPECT_EQ(recordValue(item, "PREFERS_TEXT_CONTEXT"), kCFBooleanFalse);
    // Choosing the item goes back to the delegate: it is the target and an action is set.
    EXPECT_EQ(item->target(), static_cast<const void*>(&delegate));
    EXPECT_TRUE(item->hasAction());
    EXPECT_EQ(menu->itemAtIndex(1)->representedObject(), nullptr); // separators carry none

    // With a text context the flag is true, even for a command nested inside a submenu.
    menu = build("submenu Sub\nitem 0 0 7 Inner\nend\n", /*text=*/true);
    NSMenuItem* inner = menu->itemAtIndex(0)->submenu()->itemAtIndex(0);
    EXPECT_EQ(recordValue(inner, "PREFERS_TEXT_CONTEXT"), kCFBooleanTrue);
}

TEST_F(MenuBuilding, AFailingExamineContextContributesNothing) {
    // "status -50" makes the plug-in's context examination report failure. The item listed before
    // it is then dropped, leaving the menu empty.
    NSRef<NSMenu> menu = build("item 0 0 1 Listed\nstatus -50\n");
    EXPECT_EQ(menu->numberOfItems(), 0);
}

TEST_F(MenuBuilding, APluginIsLoadedOnceAndKept) {
    // With this variable set, the Recorder plug-in writes one log line per call. It is unset right
    // after the two builds.
    setenv("KEYVANE_TEST_PLUGIN_LOG", (home.root() / "recorder.log").c_str(), 1);
    NSRef<NSMenu> menu = NSMenu::create(CFSTR("Items"));
    AEDescOwner context = makeContext(false);
    delegate.buildMenu(menu.get(), pluginURL("Recorder").get(), context.get());
    delegate.buildMenu(menu.get(), pluginURL("Recorder").get(), context.get());
    unsetenv("KEYVANE_TEST_PLUGIN_LOG");

    std::string log = testsupport::readFile(home.root() / "recorder.log");
    // The first and last positions being equal means "Factory" appears at most once. The next
    // check makes that exactly once, so the second build reused the loaded instance.
    EXPECT_EQ(log.find("Factory"), log.rfind("Factory")) << log;
    EXPECT_NE(log.find("Factory"), std::string::npos) << log;
    ASSERT_NE(delegate.mLoadedPluginChain, nullptr);
    // A single entry in the chain: the second build added no second copy.
    EXPECT_EQ(delegate.mLoadedPluginChain->next, nullptr);
    // Both builds append to the same menu, so Recorder's six items appear twice in order.
    EXPECT_EQ(describeMenu(menu.get()),
              "[Alpha]\n-\n[Nested]\n  [Beta]\n[Gamma]\n[Gamma Alternate] alt 0x80000\n"
              "[Alpha]\n-\n[Nested]\n  [Beta]\n[Gamma]\n[Gamma Alternate] alt 0x80000\n");
    // No clean-up here: the pop-up calls it when the menu is done with.
    EXPECT_EQ(log.find("PostMenuCleanup"), std::string::npos);
}

// Both a bundle path that does not exist and a null URL are tried. Each must leave the menu and
// the plug-in chain untouched.
TEST_F(MenuBuilding, APluginThatCannotBeLoadedAddsNothingAndSaysSo) {
    NSRef<NSMenu> menu = NSMenu::create(CFSTR("Items"));
    AEDescOwner context = makeContext(false);
    CFRetainPtr<CFURLRef> missing = adoptCF(CFURLCreateWithFileSystemPath(
        kCFAllocatorDefault, cfString((home.root() / "Missing.plugin").string()).get(), kCFURLPOSIXPathStyle,
        true));
    // gtest's internal capture collects what buildMenu prints for the failed load.
    testing::internal::CaptureStdout();
    delegate.buildMenu(menu.get(), missing.get(), context.get());
    delegate.buildMenu(menu.get(), nullptr, context.get());
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(
        printed.find("ShortcutController->buildMenu:forPlugin:withContext. Could not load the plugin\n"),
        std::string::npos)
        << printed;
    EXPECT_EQ(menu->numberOfItems(), 0);
    // A plug-in that failed to load is not remembered, so a later attempt tries to load it again.
    EXPECT_EQ(delegate.mLoadedPluginChain, nullptr);
}
