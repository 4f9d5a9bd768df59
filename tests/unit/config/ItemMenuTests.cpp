// ItemMenuTests.cpp - the item menus built from real plug-ins: item kinds, alternates, submenu paths, item
// records, the red marking and when menus are rebuilt.
#include "ConfigTestSupport.h"

#include <MenuDescriber.h>

#include <AEText.h>
#include <PluginList.h>
#include <ShortcutList.h>

#include <AppKit/NSMenu.h>

#include <cstdlib>

using namespace configtest;

using testsupport::describeMenu;

namespace {

// Depth-first search through submenus for the first item with this title. Separators never match,
// but an ordinary item titled "-" does. Returns nullptr when nothing matches.
NSMenuItem* findItem(NSMenu* menu, const std::string& title) {
    for (NSInteger index = 0; index < menu->numberOfItems(); ++index) {
        NSMenuItem* item = menu->itemAtIndex(index);
        if (!item->isSeparatorItem() && utf8(item->title()) == title)
            return item;
        if (item->submenu())
            if (NSMenuItem* found = findItem(item->submenu(), title))
                return found;
    }
    return nullptr;
}

// Returns the item's represented object only when it is a CFDictionary; otherwise, or for a null
// item, returns nullptr. This lets callers pass findItem's result straight in.
CFDictionaryRef recordOf(NSMenuItem* item) {
    CFTypeRef record = item ? item->representedObject() : nullptr;
    return record && CFGetTypeID(record) == CFDictionaryGetTypeID() ? static_cast<CFDictionaryRef>(record)
                                                                    : nullptr;
}

// A controller with the three item menus made in code, the installed plug-ins listed and a text and
// an empty file-list context, without a window.
class ItemMenus : public ::testing::Test {
  protected:
    // The MenuScript and Recorder plug-ins read the script and log paths from these variables. The
    // examine-status variable is cleared so that a failure set by one test does not leak into the
    // next. The menus must be handed to the controller before building, and the two contexts
    // explain the log lines "ExamineContext utxt sample" and "ExamineContext list 0".
    void SetUp() override {
        SetKeyvaneIdentifiers();
        setenv("KEYVANE_TEST_MENU_SCRIPT", (home.root() / "menu-script").c_str(), 1);
        setenv("KEYVANE_TEST_PLUGIN_LOG", log().c_str(), 1);
        unsetenv("KEYVANE_TEST_PLUGIN_EXAMINE_STATUS");
        controller.mTextItemsMenu = textMenu.get();
        controller.mFileItemsMenu = fileMenu.get();
        controller.mFolderItemsMenu = folderMenu.get();
        controller.readPreferences();
        CreateUniTextDescFromCFString(CFSTR("sample"), controller.mAETextContext.initializeInto());
        AECreateList(nullptr, 0, false, controller.mAEFileContext.initializeInto());
    }
    // Clears the variables so later tests in the same process do not see them.
    void TearDown() override {
        unsetenv("KEYVANE_TEST_MENU_SCRIPT");
        unsetenv("KEYVANE_TEST_PLUGIN_LOG");
        unsetenv("KEYVANE_TEST_PLUGIN_EXAMINE_STATUS");
    }

    // Builds the list from what is installed at the time of the call, so it must follow
    // installPlugin. WithoutPluginsOrForAnotherMenuNothingIsAdded calls it again after installing.
    void listPlugins() { controller.mPluginList = adoptCF(static_cast<CFArrayRef>(BuildCMPluginList())); }
    fs::path log() const { return home.root() / "plugin.log"; }
    // Empty when no plug-in has written to the log yet.
    std::string logText() const { return fs::exists(log()) ? testsupport::readFile(log()) : ""; }
    // The MenuScript plug-in builds its menu from this file.
    void writeScript(const std::string& script) {
        testsupport::writeFile(home.root() / "menu-script", script);
    }

    testsupport::TempHome home;
    ObservedController controller;
    // The fixture owns the three menus; the controller is only handed raw pointers to them in
    // SetUp.
    NSRef<NSMenu> textMenu = NSMenu::create(CFSTR("Text"));
    NSRef<NSMenu> fileMenu = NSMenu::create(CFSTR("File"));
    NSRef<NSMenu> folderMenu = NSMenu::create(CFSTR("Folder"));
};

// One line per command for the MenuScript plug-in. The first test's expected menu shows the
// result: the 0x40 line and the title beginning with a dash become separators, a bare "-" with
// 0x100 stays an item, Dyn Two becomes an alternate of Dyn One, Not Alternate and Dynamic After
// Plain do not, and the last two lines add nothing.
const char* const kMenuScript = "item 0 0 1 Top\n"
                                "item 0x40 0 2 Flagged separator\n"
                                "item 0 0 3 -dash\n"
                                "item 0x100 0 4 -\n"
                                "submenu Tools\n"
                                "item 0 0 5 Inner\n"
                                "submenu More\n"
                                "item 0 0 6 Deep\n"
                                "end\n"
                                "end\n"
                                "item 0x08 0 7 Dyn One\n"
                                "item 0x08 2 8 Dyn Two\n"
                                "item 0x18 6 9 Not Alternate\n"
                                "item 0 0 10 Plain\n"
                                "item 0x08 1 11 Dynamic After Plain\n"
                                "untitled 0 0 12\n"
                                "notrecord\n";

} // namespace

TEST_F(ItemMenus, CommandsBecomeItemsSeparatorsAlternatesAndSubmenusAsTheAgentBuildsThem) {
    installPlugin(home, "MenuScript");
    writeScript(kMenuScript);
    listPlugins();
    controller.menuNeedsUpdate(textMenu.get());

    // A "-" line is a separator, "[...]" is an item title, and indentation shows submenu depth.
    EXPECT_EQ(describeMenu(textMenu.get()), "[Top]\n"
                                            "-\n"
                                            "-\n"
                                            "[-]\n"
                                            "[Tools]\n"
                                            "  [Inner]\n"
                                            "  [More]\n"
                                            "    [Deep]\n"
                                            "[Dyn One]\n"
                                            "[Dyn Two] alt 0x80000\n"
                                            "[Not Alternate]\n"
                                            "[Plain]\n"
                                            "[Dynamic After Plain]\n");
    // The controller's text menu is the fixture's menu, so rebuilding it changes what the
    // controller holds.
    EXPECT_EQ(describeMenu(controller.mTextItemsMenu), describeMenu(textMenu.get()));
    EXPECT_TRUE(controller.validateMenuItem(findItem(textMenu.get(), "Top")));
}

TEST_F(ItemMenus, EachCommandCarriesItsItemRecordWithTheSubmenuPathAndContextKind) {
    fs::path bundle = installPlugin(home, "MenuScript");
    writeScript(kMenuScript);
    listPlugins();
    controller.menuNeedsUpdate(textMenu.get());
    // Both menus are built so that every record can be checked in both, with only the context kind
    // differing.
    controller.menuNeedsUpdate(fileMenu.get());

    const struct {
        const char* title;
        const char* submenu;
        int commandID;
    } expected[] = {{"Top", "/", 1}, {"Inner", "/Tools", 5}, {"Deep", "/Tools/More", 6}, {"-", "/", 4}};
    // SUBMENU is the path from the top ("/" at the top, "/Tools/More" two levels down). ID is the
    // number from the script line, and PLUGIN_URL ends in the bundle name.
    for (const auto& e : expected) {
        for (NSMenu* menu : {textMenu.get(), fileMenu.get()}) {
            CFDictionaryRef record = recordOf(findItem(menu, e.title));
            ASSERT_NE(record, nullptr) << e.title;
            EXPECT_EQ(stringField(record, CFSTR("SUBMENU")), e.submenu) << e.title;
            EXPECT_EQ(stringField(record, CFSTR("NAME")), e.title);
            EXPECT_EQ(intField(record, CFSTR("ID")), e.commandID);
            auto url = static_cast<CFURLRef>(CFDictionaryGetValue(record, CFSTR("PLUGIN_URL")));
            ASSERT_TRUE(url && CFGetTypeID(url) == CFURLGetTypeID());
            CFRetainPtr<CFStringRef> last = adoptCF(CFURLCopyLastPathComponent(url));
            EXPECT_EQ(utf8(last.get()), "MenuScript.plugin");
            EXPECT_EQ(CFDictionaryGetValue(record, CFSTR("PREFERS_TEXT_CONTEXT")),
                      menu == textMenu.get() ? kCFBooleanTrue : kCFBooleanFalse);
        }
    }
    // The Tools item only opens a submenu and carries no record.
    EXPECT_EQ(recordOf(findItem(textMenu.get(), "Tools")), nullptr) << "a submenu's item is not a command";
}

TEST_F(ItemMenus, ACommandWithAShortcutShowsRedAtFourteenPointsUntilTheShortcutGoes) {
    installPlugin(home, "MenuScript");
    writeScript(kMenuScript);
    listPlugins();
    CFMutableArrayRef list = controller.getShortcutList();
    // A shortcut matches a command only when the plug-in name, the submenu path and the title all
    // agree.
    AddShortcut(list, CFSTR("MenuScript.plugin"), CFSTR("/Tools/More"), CFSTR("Deep"), CFSTR("d"), 0x100, 2,
                true);
    // The same name elsewhere in the menu, or in another plug-in, is another command.
    AddShortcut(list, CFSTR("MenuScript.plugin"), CFSTR("/Tools"), CFSTR("Top"), CFSTR("t"), 0x100, 17, true);
    // Plain exists in this plug-in, but a shortcut for Other.plugin must not mark it.
    AddShortcut(list, CFSTR("Other.plugin"), CFSTR("/"), CFSTR("Plain"), CFSTR("p"), 0x100, 35, true);

    controller.menuNeedsUpdate(fileMenu.get());
    EXPECT_EQ(describeMenu(findItem(fileMenu.get(), "Tools")->submenu()),
              "[Inner]\n[More]\n  [Deep] red 14\n");
    EXPECT_FALSE(findItem(fileMenu.get(), "Top")->hasTitleAttributes());
    EXPECT_FALSE(findItem(fileMenu.get(), "Plain")->hasTitleAttributes());

    // Removes the first shortcut added, the one for Deep; after the rebuild Deep must lose its red
    // marking.
    CFArrayRemoveValueAtIndex(list, 0);
    controller.menuNeedsUpdate(fileMenu.get());
    EXPECT_FALSE(findItem(fileMenu.get(), "Deep")->hasTitleAttributes());
}

TEST_F(ItemMenus, APluginIsLoadedOnceAndCleanedUpAfterEachBuildUnlessItsExamineFails) {
    installPlugin(home, "Recorder");
    listPlugins();
    controller.menuNeedsUpdate(textMenu.get());
    controller.menuNeedsUpdate(fileMenu.get());
    // Factory appears once for two builds, so the plug-in is loaded a single time. Each build
    // examines the context and then calls PostMenuCleanup.
    EXPECT_EQ(
        logText(),
        "Factory\nExamineContext utxt sample\nPostMenuCleanup\nExamineContext list 0\nPostMenuCleanup\n");
    EXPECT_EQ(describeMenu(textMenu.get()),
              "[Alpha]\n-\n[Nested]\n  [Beta]\n[Gamma]\n[Gamma Alternate] alt 0x80000\n");

    // Read at build time, so the next build sees the failing status.
    setenv("KEYVANE_TEST_PLUGIN_EXAMINE_STATUS", "-50", 1);
    controller.menuNeedsUpdate(textMenu.get());
    // The failed examine leaves the menu empty, and no PostMenuCleanup follows it in the log.
    EXPECT_EQ(textMenu->numberOfItems(), 0);
    EXPECT_EQ(logText(),
              "Factory\nExamineContext utxt sample\nPostMenuCleanup\nExamineContext list 0\nPostMenuCleanup\n"
              "ExamineContext utxt sample\n");
}

TEST_F(ItemMenus, APluginThatCannotBeLoadedIsReportedAndTheOthersStillAddTheirCommands) {
    installPlugin(home, "NoInterface");
    installPlugin(home, "Recorder");
    listPlugins();
    ASSERT_EQ(CFArrayGetCount(controller.mPluginList.get()), 2);
    // The load failure is reported on standard output, which is captured here for the check below.
    testing::internal::CaptureStdout();
    controller.menuNeedsUpdate(textMenu.get());
    std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("ShortcutController->buildMenu:forPlugin:withContext. Could not load the plugin\n"),
              std::string::npos)
        << output;
    // The failing plug-in does not stop Recorder from adding its items.
    EXPECT_NE(findItem(textMenu.get(), "Alpha"), nullptr);
}

TEST_F(ItemMenus, EveryPluginAddsToTheSameMenuInListOrder) {
    installPlugin(home, "MenuScript");
    installPlugin(home, "Recorder");
    writeScript("item 0 0 1 Scripted\n");
    listPlugins();
    controller.menuNeedsUpdate(folderMenu.get());
    std::string menu = describeMenu(folderMenu.get());
    EXPECT_NE(menu.find("[Scripted]\n"), std::string::npos) << menu;
    EXPECT_NE(menu.find("[Alpha]\n"), std::string::npos) << menu;
    // numberOfItems counts the top level only: one scripted item plus Recorder's Alpha, separator,
    // Nested, Gamma and Gamma Alternate make 6, with Beta inside Nested.
    EXPECT_EQ(folderMenu->numberOfItems(), 1 + 5) << menu;
}

TEST_F(ItemMenus, AMenuIsNotRebuiltWhileASheetIsOpenAndARebuildForgetsTheChosenCommand) {
    installPlugin(home, "Recorder");
    listPlugins();
    controller.menuNeedsUpdate(textMenu.get());
    NSMenuItem* alpha = findItem(textMenu.get(), "Alpha");
    ASSERT_NE(alpha, nullptr);
    // Choosing a command opens the hot-key sheet and records the chosen item.
    alpha->performAction();
    ASSERT_EQ(controller.sheetsOpened, 1);
    ASSERT_NE(controller.chosenItemInfo(), nullptr);
    EXPECT_EQ(controller.activeHotKeyDialog(), kMenuItemHotKeyDialog);

    controller.menuNeedsUpdate(textMenu.get());
    // While the sheet is open the rebuild returns early: the same item object is still there and
    // the chosen item is kept.
    EXPECT_EQ(findItem(textMenu.get(), "Alpha"), alpha) << "the open sheet keeps the menu as it was";
    EXPECT_NE(controller.chosenItemInfo(), nullptr);

    controller.closeHotKeyDialog(kHotKeyDialogCancelTag);
    EXPECT_EQ(controller.activeHotKeyDialog(), kNoHotKeyDialog);
    // Once the sheet has closed, a rebuild clears the chosen item and fills the menu again.
    controller.menuNeedsUpdate(textMenu.get());
    EXPECT_EQ(controller.chosenItemInfo(), nullptr);
    EXPECT_NE(findItem(textMenu.get(), "Alpha"), nullptr);
}

TEST_F(ItemMenus, WithoutPluginsOrForAnotherMenuNothingIsAdded) {
    listPlugins();
    controller.menuNeedsUpdate(textMenu.get());
    // With an empty plug-in list the menu stays empty.
    EXPECT_EQ(textMenu->numberOfItems(), 0);

    installPlugin(home, "Recorder");
    listPlugins();
    NSRef<NSMenu> stranger = NSMenu::create(CFSTR("Stranger"));
    stranger->addItemWithTitle(CFSTR("Old"), {}, CFSTR(""));
    controller.menuNeedsUpdate(stranger.get());
    // An unknown menu is cleared but gets no items, and the empty log shows the plug-in was never
    // loaded or examined.
    EXPECT_EQ(stranger->numberOfItems(), 0) << "emptied, but no context belongs to it";
    EXPECT_EQ(logText(), "");
}
