// ShortcutAssignmentTests.cpp - choosing a command or an existing shortcut, what the capture sheet is given,
// and how the captured combination changes the list and the pop-up's hot key.
#include "ConfigTestSupport.h"

#include <HotKeyWindow.h>
#include <ShortcutList.h>
#include <XvfbDisplay.h>

#include <AppKit/NSTextField.h>
#include <Carbon/Events.h>

using namespace configtest;

namespace {

// An item record as an item menu attaches it.
CFRetainPtr<CFDictionaryRef> itemRecord(const char* name, const char* submenu, bool prefersText,
                                        const char* pluginPath = "/plugins/Tool Kit.plugin") {
    // PLUGIN_URL is always set, as a directory URL of pluginPath. NAME and SUBMENU are left out
    // when null, which lets a test build a record with no name.
    CFRetainPtr<CFMutableDictionaryRef> record = adoptCF(CFDictionaryCreateMutable(
        nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    CFRetainPtr<CFURLRef> url = adoptCF(
        CFURLCreateWithFileSystemPath(nullptr, cfString(pluginPath).get(), kCFURLPOSIXPathStyle, true));
    CFDictionarySetValue(record.get(), CFSTR("PLUGIN_URL"), url.get());
    if (name)
        CFDictionarySetValue(record.get(), CFSTR("NAME"), cfString(name).get());
    if (submenu)
        CFDictionarySetValue(record.get(), CFSTR("SUBMENU"), cfString(submenu).get());
    CFDictionarySetValue(record.get(), CFSTR("PREFERS_TEXT_CONTEXT"),
                         prefersText ? kCFBooleanTrue : kCFBooleanFalse);
    return record;
}

// Chooses the record as picking it from an item menu does.
void choose(ObservedController& controller, CFDictionaryRef record) {
    // The record rides on the menu item as its represented object. cmMenuItemSelected reads it
    // from there, just as a pick from a real item menu would.
    NSRef<NSMenuItem> item = NSMenuItem::create(CFSTR("item"), {}, CFSTR(""));
    item->setRepresentedObject(record);
    controller.cmMenuItemSelected(item.get());
}

class ShortcutAssignment : public ::testing::Test {
  protected:
    // Sets the identifiers first, so kKeyvaneIdentifier names the domain these tests write and
    // read.
    void SetUp() override { SetKeyvaneIdentifiers(); }

    // Three shortcuts of "Tool Kit.plugin": A (key code 1), B (2), C (3), B preferring text.
    void writeThreeShortcuts() {
        writeDomainFile(home, kKeyvaneIdentifier,
                        "<key>VERSION</key><integer>2</integer><key>CM_SHORTCUTS</key><array>" +
                            shortcutXML("Tool Kit.plugin", "/", "A", "a", cmdKey, 1) +
                            shortcutXML("Tool Kit.plugin", "/Sub", "B", "b", cmdKey, 2, true) +
                            shortcutXML("Tool Kit.plugin", "/", "C", "c", cmdKey, 3) + "</array>\n");
    }

    // Reads the list as saved on disk, not the controller's copy, so each check also proves the
    // change was saved. A missing domain gives describeList a null list.
    std::vector<std::string> storedList() {
        CFRetainPtr<CFDictionaryRef> domain = readDomainFile(home, kKeyvaneIdentifier);
        return describeList(
            domain ? static_cast<CFArrayRef>(CFDictionaryGetValue(domain.get(), CFSTR("CM_SHORTCUTS")))
                   : nullptr);
    }

    testsupport::TempHome home;
};

} // namespace

TEST_F(ShortcutAssignment, ANewCommandsCombinationIsAppendedWithItsContextKindAndSaved) {
    StandInAgentPort agent;
    writeThreeShortcuts();
    ObservedController controller;
    controller.readPreferences();
    CFRetainPtr<CFDictionaryRef> record = itemRecord("Upper Case", "/Change Case", true);
    choose(controller, record.get());
    EXPECT_EQ(controller.sheetsOpened, 1);
    EXPECT_EQ(controller.activeHotKeyDialog(), kMenuItemHotKeyDialog);
    // The sheet gets the very record that was chosen, compared by pointer.
    EXPECT_EQ(controller.chosenItemInfo(), record.get());

    // Fresh command, key code 32, Control-Option: the command has no shortcut yet, so a new record
    // is appended after C at index 3. PLUGIN comes from the last part of the record's URL,
    // "/plugins/Tool Kit.plugin", and SUBMENU comes from the record itself.
    controller.changeMenuItemHotKey(CFSTR("u"), 32, controlKey | optionKey, false);
    EXPECT_EQ(storedList(), (std::vector<std::string>{"A@1", "B@2", "C@3", "Upper Case@32"}));
    auto added = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(controller.getShortcutList(), 3));
    EXPECT_EQ(stringField(added, CFSTR("PLUGIN")), "Tool Kit.plugin");
    EXPECT_EQ(stringField(added, CFSTR("SUBMENU")), "/Change Case");
    EXPECT_EQ(stringField(added, CFSTR("KEYCHAR")), "u");
    EXPECT_EQ(intField(added, CFSTR("MODIFIERS")), controlKey | optionKey);
    EXPECT_EQ(CFDictionaryGetValue(added, CFSTR("PREFERS_TEXT_CONTEXT")), kCFBooleanTrue);
    ASSERT_TRUE(agent.waitForMessages(1));

    // From a file or folder menu the shortcut prefers files.
    choose(controller, itemRecord("Show Size", "/", false).get());
    // The second command prefers files, so its record is appended at index 4 with
    // PREFERS_TEXT_CONTEXT set to false.
    controller.changeMenuItemHotKey(CFSTR("s"), 1, cmdKey | shiftKey, false);
    auto fileShortcut = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(controller.getShortcutList(), 4));
    EXPECT_EQ(CFDictionaryGetValue(fileShortcut, CFSTR("PREFERS_TEXT_CONTEXT")), kCFBooleanFalse);
}

// Each case edits B. An unchanged combination keeps B in place. A new key or new modifiers move B
// to the end. Remove drops it. An empty capture keeps it, moved to the end with key code 0.
TEST_F(ShortcutAssignment, AnExistingShortcutKeepsItsPlaceOnlyWhileItsCombinationStaysTheSame) {
    const struct {
        const char* what;
        SInt32 keyCode;
        SInt32 modifiers;
        Boolean reset;
        std::vector<std::string> expected;
    } cases[] = {
        {"same combination", 2, cmdKey, false, {"A@1", "B@2", "C@3"}},
        {"new key", 9, cmdKey, false, {"A@1", "C@3", "B@9"}},
        {"new modifiers only", 2, cmdKey | shiftKey, false, {"A@1", "C@3", "B@2"}},
        {"remove", 2, cmdKey, true, {"A@1", "C@3"}},
        {"assign an empty capture", 0, 0, false, {"A@1", "C@3", "B@0"}},
    };
    // Each case starts from a fresh home, agent and controller, so no case sees another case's
    // saves or messages.
    for (const auto& c : cases) {
        testsupport::TempHome caseHome;
        writeDomainFile(caseHome, kKeyvaneIdentifier,
                        "<key>VERSION</key><integer>2</integer><key>CM_SHORTCUTS</key><array>" +
                            shortcutXML("Tool Kit.plugin", "/", "A", "a", cmdKey, 1) +
                            shortcutXML("Tool Kit.plugin", "/Sub", "B", "b", cmdKey, 2, true) +
                            shortcutXML("Tool Kit.plugin", "/", "C", "c", cmdKey, 3) + "</array>\n");
        StandInAgentPort agent;
        ObservedController controller;
        controller.readPreferences();
        controller.editItem(1);
        ASSERT_EQ(controller.sheetsOpened, 1) << c.what;
        // The last argument is the reset flag: true means Remove, false assigns the given key code
        // and modifiers.
        controller.changeMenuItemHotKey(CFSTR("b"), c.keyCode, c.modifiers, c.reset);
        EXPECT_EQ(describeList(controller.getShortcutList()), c.expected) << c.what;
        CFRetainPtr<CFDictionaryRef> domain = readDomainFile(caseHome, kKeyvaneIdentifier);
        EXPECT_EQ(
            describeList(static_cast<CFArrayRef>(CFDictionaryGetValue(domain.get(), CFSTR("CM_SHORTCUTS")))),
            c.expected)
            << c.what << ": saved every time";
        EXPECT_TRUE(agent.waitForMessages(1)) << c.what << ": the agent is told every time";
        // An edited shortcut keeps the context kind it was stored with.
        CFIndex last = CFArrayGetCount(controller.getShortcutList()) - 1;
        // This check runs only when B ends up last. In "same combination" C stays last, and in
        // "remove" B is gone.
        auto lastRecord =
            static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(controller.getShortcutList(), last));
        if (stringField(lastRecord, CFSTR("NAME")) == "B") {
            EXPECT_EQ(CFDictionaryGetValue(lastRecord, CFSTR("PREFERS_TEXT_CONTEXT")), kCFBooleanTrue)
                << c.what;
        }
    }
}

// The command has no record, so both Remove and an empty capture leave the list as it was. Each
// round still saves and tells the agent, which is why two messages are awaited.
TEST_F(ShortcutAssignment, ACommandWithoutShortcutGetsNoneFromRemoveOrAnEmptyCaptureButTheListIsSaved) {
    StandInAgentPort agent;
    writeThreeShortcuts();
    ObservedController controller;
    controller.readPreferences();
    for (Boolean reset : {true, false}) {
        choose(controller, itemRecord("Fresh", "/", false).get());
        controller.changeMenuItemHotKey(CFSTR(""), 0, 0, reset);
        EXPECT_EQ(describeList(controller.getShortcutList()),
                  (std::vector<std::string>{"A@1", "B@2", "C@3"}));
    }
    EXPECT_TRUE(agent.waitForMessages(2));
}

TEST_F(ShortcutAssignment, ChoicesThatNameNoCommandOpenNothingOrChangeNothing) {
    StandInAgentPort agent;
    writeThreeShortcuts();
    ObservedController controller;
    controller.readPreferences();

    // Index -1 is below the list, 3 is one past the last of the three records, and 100 is far
    // beyond. None of them chooses a record.
    for (SInt32 index : {-1, 3, 100}) {
        controller.editItem(index);
        EXPECT_EQ(controller.chosenItemInfo(), nullptr) << index;
    }
    NSRef<NSMenuItem> bare = NSMenuItem::create(CFSTR("bare"), {}, CFSTR(""));
    // The menu item carries no represented record, so no sheet opens.
    controller.cmMenuItemSelected(bare.get());
    EXPECT_EQ(controller.sheetsOpened, 0);

    // A record without a name opens the sheet, but closing it changes and saves nothing.
    choose(controller, itemRecord(nullptr, "/", false).get());
    EXPECT_EQ(controller.sheetsOpened, 1);
    controller.changeMenuItemHotKey(CFSTR("x"), 7, cmdKey, false);
    EXPECT_EQ(describeList(controller.getShortcutList()), (std::vector<std::string>{"A@1", "B@2", "C@3"}));
    // The agent is first allowed to settle, so an empty message list really means nothing was
    // sent.
    ASSERT_TRUE(agent.settle());
    EXPECT_TRUE(agent.messages.empty());
}

// The capture sheet and the main window's labels are real widgets from here on.
class ShortcutAssignmentOnScreen : public ShortcutAssignment {
  protected:
    // Needs an Xvfb display with no window manager. The base SetUp runs first, then a real sheet
    // and two labels are plugged into the controller's outlets, so its reads and writes reach real
    // widgets.
    void SetUp() override {
        KEYVANE_REQUIRE_XVFB(testsupport::XvfbDisplay::WindowManager::none);
        ShortcutAssignment::SetUp();
        sheet = HotKeyWindow::create(NSMakeRect(0, 0, 300, 120), NSTitledWindowMask, NSBackingStoreBuffered,
                                     false);
        longField = NSTextField::create(NSMakeRect(0, 0, 200, 20));
        shortField = NSTextField::create(NSMakeRect(0, 0, 200, 20));
        controller.mHotKeyDialog = sheet.get();
        controller.mContextMenuLongHotKey = longField.get();
        controller.mContextMenuShortHotKey = shortField.get();
    }

    // Returns the stored pop-up combination only when it is a dictionary. A missing domain, a
    // missing key or a value of another type all give null, which is how removal is checked.
    CFRetainPtr<CFDictionaryRef> storedMenuShortcut() {
        CFRetainPtr<CFDictionaryRef> domain = readDomainFile(home, kKeyvaneIdentifier);
        CFTypeRef value = domain ? CFDictionaryGetValue(domain.get(), CFSTR("SHOW_MENU_SHORTCUT")) : nullptr;
        return value && CFGetTypeID(value) == CFDictionaryGetTypeID() ? static_cast<CFDictionaryRef>(value)
                                                                      : nullptr;
    }

    ObservedController controller;
    NSRef<HotKeyWindow> sheet;
    NSRef<NSTextField> longField;
    NSRef<NSTextField> shortField;
};

// Editing B loads its stored key code 2, Command and "b" into the sheet. Choosing a command with
// no shortcut resets the sheet to 0, 0 and "".
TEST_F(ShortcutAssignmentOnScreen, TheSheetShowsTheChosenCommandsCombinationOrNothing) {
    writeThreeShortcuts();
    controller.readPreferences();
    controller.editItem(1);
    EXPECT_EQ(sheet->getKeyCode(), 2);
    EXPECT_EQ(sheet->getCarbonModifiers(), cmdKey);
    EXPECT_EQ(utf8(sheet->getKeyChar()), "b");

    choose(controller, itemRecord("Unassigned", "/", true).get());
    EXPECT_EQ(sheet->getKeyCode(), 0);
    EXPECT_EQ(sheet->getCarbonModifiers(), 0);
    EXPECT_EQ(utf8(sheet->getKeyChar()), "");
}

// Tag 1 assigns, the cancel tag changes nothing, and the remove tag deletes. The first assignment
// moves A to the end, so index 0 is B for the two later edits.
TEST_F(ShortcutAssignmentOnScreen, TheSheetsButtonsAssignRemoveOrCancelByTheirTags) {
    StandInAgentPort agent;
    writeThreeShortcuts();
    controller.readPreferences();

    controller.editItem(0);
    sheet->setHotKey(40, controlKey, CFSTR("k"));
    controller.closeHotKeyDialog(1);
    EXPECT_EQ(controller.activeHotKeyDialog(), kNoHotKeyDialog);
    EXPECT_EQ(storedList(), (std::vector<std::string>{"B@2", "C@3", "A@40"}));

    controller.editItem(0);
    sheet->setHotKey(41, controlKey, CFSTR("l"));
    controller.closeHotKeyDialog(kHotKeyDialogCancelTag);
    EXPECT_EQ(controller.activeHotKeyDialog(), kNoHotKeyDialog);
    EXPECT_EQ(storedList(), (std::vector<std::string>{"B@2", "C@3", "A@40"}));

    controller.editItem(0);
    controller.closeHotKeyDialog(kHotKeyDialogRemoveTag);
    EXPECT_EQ(storedList(), (std::vector<std::string>{"C@3", "A@40"}));

    ASSERT_TRUE(agent.waitForMessages(2));
    ASSERT_TRUE(agent.settle());
    // Two saves send two messages, each of value 1. The cancelled edit adds none.
    EXPECT_EQ(agent.messages, (std::vector<SInt32>{1, 1})) << "cancel sends nothing";
}

TEST_F(ShortcutAssignmentOnScreen, ThePopUpHotKeyIsStoredRemovedAndShownInTheMainWindow) {
    StandInAgentPort agent;
    controller.showHotKeyDialogForContextualMenu();
    EXPECT_EQ(controller.activeHotKeyDialog(), kContextualMenuHotKeyDialog);
    EXPECT_EQ(sheet->getKeyCode(), 0) << "nothing stored: the sheet starts reset";
    sheet->setHotKey(46, cmdKey | shiftKey, CFSTR("m"));
    // Tag 1 stores the combination as a SHOW_MENU_SHORTCUT dictionary, and the file keeps VERSION
    // 2.
    controller.closeHotKeyDialog(1);

    CFRetainPtr<CFDictionaryRef> stored = storedMenuShortcut();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stringField(stored.get(), CFSTR("KEYCHAR")), "m");
    EXPECT_EQ(intField(stored.get(), CFSTR("KEYCODE")), 46);
    EXPECT_EQ(intField(stored.get(), CFSTR("MODIFIERS")), cmdKey | shiftKey);
    EXPECT_EQ(intField(readDomainFile(home, kKeyvaneIdentifier).get(), CFSTR("VERSION")), 2);
    // The long form spells out the modifiers in words joined by "+", Shift before Command. The
    // short form uses their symbols.
    EXPECT_EQ(utf8(longField->stringValue()), "Shift+Command+M");
    EXPECT_EQ(utf8(shortField->stringValue()), "\u21E7\u2318M");

    // Opening it again shows the stored combination.
    controller.showHotKeyDialogForContextualMenu();
    EXPECT_EQ(sheet->getKeyCode(), 46);
    controller.closeHotKeyDialog(kHotKeyDialogRemoveTag);
    EXPECT_FALSE(storedMenuShortcut());
    EXPECT_EQ(utf8(longField->stringValue()), "<none>");
    EXPECT_EQ(utf8(shortField->stringValue()), "");

    // An empty capture is stored as it is.
    controller.showHotKeyDialogForContextualMenu();
    controller.closeHotKeyDialog(1);
    stored = storedMenuShortcut();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stringField(stored.get(), CFSTR("KEYCHAR")), "");
    EXPECT_EQ(intField(stored.get(), CFSTR("KEYCODE")), 0);
    EXPECT_EQ(intField(stored.get(), CFSTR("MODIFIERS")), 0);
    EXPECT_EQ(utf8(longField->stringValue()), "");
    EXPECT_EQ(utf8(shortField->stringValue()), "");
    // Assign, remove and assign each save once and tell the agent once.
    EXPECT_TRUE(agent.waitForMessages(3));
}

TEST_F(ShortcutAssignmentOnScreen, StartUpShowsTheStoredPopUpHotKeyOrNone) {
    const struct {
        std::string body;
        const char* longForm;
        const char* shortForm;
    } cases[] = {
        {"<key>SHOW_MENU_SHORTCUT</key><dict><key>KEYCHAR</key><string>p</string><key>MODIFIERS</"
         "key><integer>" +
             std::to_string(controlKey) + "</integer><key>KEYCODE</key><integer>35</integer></dict>",
         "Control+P", "^P"},
        {"<key>SHOW_MENU_SHORTCUT</key><string>Control-P</string>", "<none>", ""},
        {"<key>SHOW_MENU_SHORTCUT</key><dict><key>KEYCODE</key><integer>35</integer></dict>", "<none>", ""},
        {"", "<none>", ""},
    };
    // Each case has its own home and a new controller, but the labels are reused. Every case
    // therefore overwrites both labels, so each comparison sees only this case's result.
    for (const auto& c : cases) {
        testsupport::TempHome caseHome;
        writeDomainFile(caseHome, kKeyvaneIdentifier,
                        "<key>VERSION</key><integer>2</integer>" + c.body + "\n");
        ObservedController fresh;
        fresh.mContextMenuLongHotKey = longField.get();
        fresh.mContextMenuShortHotKey = shortField.get();
        fresh.awakeFromNib();
        EXPECT_EQ(utf8(longField->stringValue()), c.longForm) << c.body;
        EXPECT_EQ(utf8(shortField->stringValue()), c.shortForm) << c.body;
    }
}

TEST_F(ShortcutAssignment, TheAKeyIsAssignedLikeAnyOtherAndTypingItIntoAKeylessRecordIsAChange) {
    StandInAgentPort agent;
    writeThreeShortcuts();
    ObservedController controller;
    controller.readPreferences();
    // Only the found-or-not result of FetchShortcutHotKey on the last record matters, so null
    // outputs are passed.
    auto lastHasAKey = [&] {
        CFMutableArrayRef list = controller.getShortcutList();
        return bool(FetchShortcutHotKey(list, CFArrayGetCount(list) - 1, nullptr, nullptr));
    };

    // Control-Option-A: key code 0 with a key name is a combination, appended as any other.
    choose(controller, itemRecord("Fresh", "/", false).get());
    // kVK_ANSI_A is key code 0, the same as an empty capture. The key name "a" is what makes it a
    // combination, so the record is stored as Fresh@0.
    controller.changeMenuItemHotKey(CFSTR("a"), kVK_ANSI_A, controlKey | optionKey, false);
    EXPECT_EQ(storedList(), (std::vector<std::string>{"A@1", "B@2", "C@3", "Fresh@0"}));
    EXPECT_TRUE(lastHasAKey());

    // An empty capture assigned over it leaves a record without a key...
    controller.changeMenuItemHotKey(CFSTR(""), 0, 0, false);
    // The stored list looks the same as before, but the record has lost its key.
    EXPECT_EQ(storedList(), (std::vector<std::string>{"A@1", "B@2", "C@3", "Fresh@0"}));
    EXPECT_FALSE(lastHasAKey());
    // ...and the bare A typed into it later is a new combination, though code and modifiers are the same.
    controller.changeMenuItemHotKey(CFSTR("a"), kVK_ANSI_A, 0, false);
    // Typing bare A adds a key to the keyless record, so it counts as a change and is saved. That
    // is the third message awaited below.
    EXPECT_TRUE(lastHasAKey());
    EXPECT_TRUE(agent.waitForMessages(3));
}
