// HotKeyListControllerTests.cpp - the shortcut table without a display: cell values, buttons by selection,
// editing one row, and removals that keep the right records, select the row above and save the list.
#include "CaptureTestSupport.h"

#include <HotKeyListController.h>
#include <KeyvaneController.h>
#include <KeyvaneIdentifiers.h>
#include <ShortcutKeys.h>
#include <ShortcutList.h>
#include <ShortcutPrefs.h>

#include <AppKit/NSButton.h>
#include <AppKit/NSTableView.h>
#include <Carbon/Events.h>
#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFMessagePort.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFPreferences.h>
#include <CoreFoundation/CFPropertyList.h>
#include <CoreFoundation/CFRunLoop.h>
#include <TempHome.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using capturetest::cfString;
using capturetest::utf8;

// The main controller with the sheet replaced by a record of what it was asked to edit.
class RecordingController : public KeyvaneController {
  public:
    // Replaces the sheet: it records the name of the chosen record, or "(none)" when there is no
    // chosen record or it has no name, so a test can see which row an edit aimed at without any
    // window.
    void showHotKeyDialogForMenuItem() override {
        CFTypeRef name =
            chosenItemInfo() ? CFDictionaryGetValue(chosenItemInfo(), kShortcutNameKey) : nullptr;
        edited.push_back(name ? utf8(static_cast<CFStringRef>(name)) : "(none)");
    }
    // One entry per request to open the sheet, in order.
    std::vector<std::string> edited;
};

class HotKeyListTest : public ::testing::Test {
  protected:
    // The identifiers are set before any preference is read or written. Multiple selection is
    // enabled so the multi-row cases can be selected, and the two columns use the identifiers the
    // list controller looks cells up by. The list and the main controller share one table.
    void SetUp() override {
        SetKeyvaneIdentifiers();
        table = NSTableView::create(NSMakeRect(0, 0, 400, 200));
        table->setAllowsMultipleSelection(true);
        table->addTableColumn(NSTableColumn::create(kMenuNameColumn).get());
        table->addTableColumn(NSTableColumn::create(kHotKeyColumn).get());
        editButton = NSButton::create(NSMakeRect(0, 0, 80, 24));
        removeButton = NSButton::create(NSMakeRect(0, 0, 80, 24));
        list.mShortcutTableView = table.get();
        list.mEditButton = editButton.get();
        list.mRemoveButton = removeButton.get();
        list.mKeyvaneController = &controller;
        controller.mShortcutTableView = table.get();
    }

    // Stores records named "0" ... "count - 1" (in submenu /S) as the shared domain's list.
    void storeShortcuts(int count) {
        // Every record gets the same Command-K, so only the names tell them apart; the synchronize
        // pushes the write to the file that savedNames and readPreferences read.
        auto shortcuts = adoptCF(CreateShortcutList());
        for (int i = 0; i < count; ++i)
            AddShortcut(shortcuts.get(), CFSTR("Test.plugin"), CFSTR("/S"), cfString(std::to_string(i)).get(),
                        CFSTR("k"), cmdKey, kVK_ANSI_K, false);
        SaveShortcutsToPrefs(kKeyvaneIdentifier, kShortcutListKey, shortcuts.get());
        CFPreferencesAppSynchronize(kKeyvaneIdentifier);
    }

    // Returns "(not a string)" for a null or non-string value so that case fails differently from
    // an empty string.
    std::string cell(CFStringRef column, NSInteger row) {
        auto value =
            list.objectValueForTableColumn(table.get(), table->tableColumnWithIdentifier(column), row);
        if (!value || CFGetTypeID(value.get()) != CFStringGetTypeID())
            return "(not a string)";
        return utf8(static_cast<CFStringRef>(value.get()));
    }

    // Counts rows through the list's data source, not the table, so the names reflect the
    // controller's own list.
    std::vector<std::string> names() {
        std::vector<std::string> result;
        for (NSInteger row = 0; row < list.numberOfRowsInTableView(table.get()); ++row)
            result.push_back(cell(kMenuNameColumn, row));
        return result;
    }

    void select(std::initializer_list<NSUInteger> rows) { table->selectRowIndexes(NSIndexSet(rows), false); }

    // The names of the list as written to the shared domain's file, the agent's view of it.
    std::vector<std::string> savedNames() {
        // Reads the preferences file directly instead of through CFPreferences, so the result is
        // what actually reached disk. It returns an empty vector when the file is not a dictionary
        // or has no list array, and expects every record to hold a string name.
        std::string path =
            (home.configHome() / "preferences" / (utf8(kKeyvaneIdentifier) + ".plist")).string();
        std::string bytes = testsupport::readFile(path);
        auto data = adoptCF(
            CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()), CFIndex(bytes.size())));
        auto plist = adoptCF(CFPropertyListCreateWithData(nullptr, data.get(), 0, nullptr, nullptr));
        std::vector<std::string> result;
        if (!plist || CFGetTypeID(plist.get()) != CFDictionaryGetTypeID())
            return result;
        auto shortcuts = CFDictionaryGetValue(static_cast<CFDictionaryRef>(plist.get()), kShortcutListKey);
        if (!shortcuts || CFGetTypeID(shortcuts) != CFArrayGetTypeID())
            return result;
        for (CFIndex i = 0; i < CFArrayGetCount(static_cast<CFArrayRef>(shortcuts)); ++i) {
            auto record =
                static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(static_cast<CFArrayRef>(shortcuts), i));
            result.push_back(utf8(static_cast<CFStringRef>(CFDictionaryGetValue(record, kShortcutNameKey))));
        }
        return result;
    }

    // Declared first so the temporary home is created before the controllers and destroyed after
    // them, since members are destroyed in reverse order.
    testsupport::TempHome home;
    RecordingController controller;
    HotKeyListController list;
    NSRef<NSTableView> table;
    NSRef<NSButton> editButton;
    NSRef<NSButton> removeButton;
};

TEST_F(HotKeyListTest, AwakeCountsTheRowsSelectsNoneAndDisablesBothButtons) {
    storeShortcuts(3);
    // A row is selected before awakeFromNib so the test can show that waking clears the selection.
    select({1});
    list.awakeFromNib();
    EXPECT_EQ(table->numberOfRows(), 3);
    EXPECT_EQ(table->numberOfSelectedRows(), 0);
    EXPECT_FALSE(editButton->isEnabled());
    EXPECT_FALSE(removeButton->isEnabled());
    EXPECT_TRUE(table->hasDoubleAction());
    EXPECT_EQ(table->dataSource(), &list);
    EXPECT_EQ(table->delegate(), &list);
}

// With no main controller the table shows no rows and an empty cell, and edit and remove, called
// with a row selected, must return without effect; the test passes as long as neither crashes.
TEST_F(HotKeyListTest, WithoutAControllerTheTableIsEmpty) {
    list.mKeyvaneController = nullptr;
    list.awakeFromNib();
    EXPECT_EQ(list.numberOfRowsInTableView(table.get()), 0);
    EXPECT_EQ(cell(kMenuNameColumn, 0), "");
    select({0});
    list.editShortcut(nullptr);
    list.removeShortcut(nullptr);
}

// The menu-name column joins submenu and name: "/" with "Top" gives "/Top", an empty submenu gives
// the bare name, and "/Tools/More/" with "Slash" gives "/Tools/More/Slash" with no doubled slash.
// The alphaLock bit in the second record adds nothing to its shown combination.
TEST_F(HotKeyListTest, CellValues) {
    auto shortcuts = adoptCF(CreateShortcutList());
    AddShortcut(shortcuts.get(), CFSTR("T.plugin"), CFSTR("/"), CFSTR("Top"), CFSTR("k"), cmdKey | shiftKey,
                kVK_ANSI_K, false);
    AddShortcut(shortcuts.get(), CFSTR("T.plugin"), CFSTR("/Tools"), CFSTR("Inner"), CFSTR("esc"),
                controlKey | optionKey | alphaLock, kVK_Escape, false);
    AddShortcut(shortcuts.get(), CFSTR("T.plugin"), CFSTR(""), CFSTR("Bare"), CFSTR("\u2190"), 0,
                kVK_LeftArrow, false);
    AddShortcut(shortcuts.get(), CFSTR("T.plugin"), CFSTR("/Tools/More/"), CFSTR("Slash"), CFSTR("F5"),
                cmdKey, kVK_F5, false);
    // Records the system does not write: no submenu, no name, no key name, and not a dictionary at all.
    auto noSubmenu = adoptCF(CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                       &kCFTypeDictionaryValueCallBacks));
    CFDictionarySetValue(noSubmenu.get(), kShortcutNameKey, CFSTR("Alone"));
    CFArrayAppendValue(shortcuts.get(), noSubmenu.get());
    auto noName = adoptCF(CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                    &kCFTypeDictionaryValueCallBacks));
    CFDictionarySetValue(noName.get(), kShortcutSubmenuKey, CFSTR("/Tools"));
    CFDictionarySetValue(noName.get(), kShortcutNameKey, kCFBooleanTrue);
    CFArrayAppendValue(shortcuts.get(), noName.get());
    CFArrayAppendValue(shortcuts.get(), CFSTR("not a record"));
    SaveShortcutsToPrefs(kKeyvaneIdentifier, kShortcutListKey, shortcuts.get());
    list.awakeFromNib();

    // Malformed records still take a row: a record with no submenu shows just its name, a
    // non-string name shows empty, and a non-dictionary element shows empty in both columns.
    struct Row {
        const char* menuName;
        const char* hotKey;
    };
    const Row rows[] = {
        {"/Top", "\u21E7\u2318K"},
        {"/Tools/Inner", "^\u2325esc"},
        {"Bare", "\u2190"},
        {"/Tools/More/Slash", "\u2318F5"},
        {"Alone", ""},
        {"", ""},
        {"", ""},
    };
    ASSERT_EQ(list.numberOfRowsInTableView(table.get()), NSInteger(std::size(rows)));
    for (NSInteger row = 0; row < NSInteger(std::size(rows)); ++row) {
        EXPECT_EQ(cell(kMenuNameColumn, row), rows[row].menuName) << "row " << row;
        EXPECT_EQ(cell(kHotKeyColumn, row), rows[row].hotKey) << "row " << row;
    }
    // Outside the list, or another column.
    EXPECT_EQ(cell(kMenuNameColumn, -1), "");
    EXPECT_EQ(cell(kMenuNameColumn, 7), "");
    auto other = NSTableColumn::create(CFSTR("Other"));
    auto value = list.objectValueForTableColumn(table.get(), other.get(), 0);
    EXPECT_EQ(utf8(static_cast<CFStringRef>(value.get())), "");
}

// Edit is enabled only for exactly one selected row, remove for one or more; the delegate call is
// made by hand after each change because the test drives the controller directly.
TEST_F(HotKeyListTest, ButtonsFollowTheSelection) {
    storeShortcuts(4);
    list.awakeFromNib();
    struct Case {
        std::initializer_list<NSUInteger> rows;
        bool edit;
        bool remove;
    };
    const Case cases[] = {
        {{2}, true, true}, {{0, 3}, false, true}, {{}, false, false}, {{1, 2, 3}, false, true}};
    for (const Case& c : cases) {
        if (c.rows.size() == 0)
            table->deselectAll();
        else
            select(c.rows);
        list.tableViewSelectionDidChange(table.get());
        EXPECT_EQ(editButton->isEnabled(), c.edit) << c.rows.size() << " rows";
        EXPECT_EQ(removeButton->isEnabled(), c.remove) << c.rows.size() << " rows";
    }
}

// Neither the button nor a double click opens the sheet with zero or two rows selected; with only
// row 2 selected each opens it once, giving two entries of "2".
TEST_F(HotKeyListTest, EditOpensTheSheetOnlyForExactlyOneSelectedRow) {
    storeShortcuts(4);
    list.awakeFromNib();
    list.editShortcut(nullptr);
    select({1, 2});
    list.editShortcut(nullptr);
    table->performDoubleClickOnRow(2);
    EXPECT_TRUE(controller.edited.empty());
    select({2});
    list.editShortcut(nullptr);
    table->performDoubleClickOnRow(2);
    EXPECT_EQ(controller.edited, (std::vector<std::string>{"2", "2"}));
}

// selectedAfter is the selection expected once the removal is done.
struct RemovalCase {
    int count;
    std::initializer_list<NSUInteger> selected;
    std::vector<std::string> remaining;
    std::vector<NSUInteger> selectedAfter;
};

// After removing, the row above the lowest removed one is selected: with 7 rows and {2, 5}
// removed, "0", "1", "3", "4", "6" remain and row 2 - 1 = 1 is selected. Removing row 0 selects
// the new row 0, and removing every row leaves nothing selected.
TEST_F(HotKeyListTest, RemovalKeepsTheOtherRecordsAndSelectsTheRowAbove) {
    const RemovalCase cases[] = {
        {7, {2, 5}, {"0", "1", "3", "4", "6"}, {1}},
        {3, {0}, {"1", "2"}, {0}},
        {3, {1, 2}, {"0"}, {0}},
        {3, {0, 1, 2}, {}, {}},
        {4, {3}, {"0", "1", "2"}, {2}},
    };
    for (const RemovalCase& c : cases) {
        storeShortcuts(c.count);
        // The cases share one fixture, so the main controller reads the freshly stored list for
        // each case instead of keeping the previous case's leftovers.
        controller.readPreferences();
        list.awakeFromNib();
        select(c.selected);
        list.removeShortcut(nullptr);
        std::vector<std::string> shown;
        for (const auto& name : c.remaining)
            shown.push_back("/S/" + name);
        EXPECT_EQ(names(), shown) << c.count << " rows";
        EXPECT_EQ(table->numberOfRows(), NSInteger(c.remaining.size()));
        EXPECT_EQ(table->selectedRowIndexes().indexes(), c.selectedAfter) << c.count << " rows";
        // Saved as a whole at once.
        EXPECT_EQ(savedNames(), c.remaining) << c.count << " rows";
    }
}

// With nothing selected the rows stay as they were and the file's bytes are unchanged, so nothing
// was written.
TEST_F(HotKeyListTest, RemovingWithoutASelectionDoesNothing) {
    storeShortcuts(3);
    list.awakeFromNib();
    std::string path = (home.configHome() / "preferences" / (utf8(kKeyvaneIdentifier) + ".plist")).string();
    std::string before = testsupport::readFile(path);
    list.removeShortcut(nullptr);
    EXPECT_EQ(names(), (std::vector<std::string>{"/S/0", "/S/1", "/S/2"}));
    EXPECT_EQ(testsupport::readFile(path), before);
}

// The agent's control port, served here: a removal must make it reload.
CFDataRef recordMessage(CFMessagePortRef, SInt32 messageID, CFDataRef, void* info) {
    // Stops the run loop after recording so the waiting loop in the test returns as soon as a
    // message arrives; returning null sends no reply data.
    static_cast<std::vector<SInt32>*>(info)->push_back(messageID);
    CFRunLoopStop(CFRunLoopGetCurrent());
    return nullptr;
}

// A local port is registered under the agent's port name so the controller's message lands here;
// exactly one message with ID 1 is expected per removal.
TEST_F(HotKeyListTest, ARemovalTellsTheAgentToReload) {
    std::vector<SInt32> messages;
    CFMessagePortContext context{0, &messages, nullptr, nullptr, nullptr};
    Boolean shouldFree = false;
    auto port = adoptCF(CFMessagePortCreateLocal(nullptr, CFSTR("QuenwickKeyvaneAgent32Port"), recordMessage,
                                                 &context, &shouldFree));
    ASSERT_TRUE(port);
    auto source = adoptCF(CFMessagePortCreateRunLoopSource(nullptr, port.get(), 0));
    CFRunLoopAddSource(CFRunLoopGetCurrent(), source.get(), kCFRunLoopDefaultMode);

    storeShortcuts(3);
    list.awakeFromNib();
    select({1});
    list.removeShortcut(nullptr);
    // Bounded only so that a lost message fails the test instead of hanging it.
    for (int turn = 0; turn < 50 && messages.empty(); ++turn)
        CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.1, true);
    EXPECT_EQ(messages, (std::vector<SInt32>{1}));

    // Removing the source and invalidating the port releases the port name for any later test that
    // registers it.
    CFRunLoopRemoveSource(CFRunLoopGetCurrent(), source.get(), kCFRunLoopDefaultMode);
    CFMessagePortInvalidate(port.get());
}

} // namespace
