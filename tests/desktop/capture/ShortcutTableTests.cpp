// ShortcutTableTests.cpp - the shortcut table on a private display: rows 2 and 5 of seven chosen with real
// clicks (the second with Control) and removed with the Remove button, leaving row 1 selected and the
// shorter list saved; a double click on a row opens it for editing.
#include "CaptureDesktopSupport.h"

#include <HotKeyListController.h>
#include <KeyvaneController.h>
#include <KeyvaneIdentifiers.h>
#include <ShortcutKeys.h>
#include <ShortcutList.h>
#include <ShortcutPrefs.h>

#include <AppKit/NSApplication.h>
#include <AppKit/NSNib.h>
#include <Carbon/Events.h>
#include <CoreFoundation/CFPreferences.h>
#include <TempHome.h>
#include <XvfbDisplay.h>

#include "appkit/WindowPeer.h"

namespace {

using namespace capturedesktop;
using testsupport::XvfbDisplay;

// The part of the main window that holds the table and its two buttons.
const char* kTableWindow = R"(<?xml version="1.0" encoding="UTF-8"?>
<interface>
  <requires lib="gtk+" version="3.20"/>
  <object class="GtkWindow" id="tableWindow">
    <property name="title">Shortcuts</property>
    <property name="default-width">420</property>
    <property name="default-height">320</property>
    <child>
      <object class="GtkBox">
        <property name="visible">True</property>
        <property name="orientation">vertical</property>
        <property name="spacing">8</property>
        <child>
          <object class="GtkTreeView" id="mShortcutTableView">
            <property name="visible">True</property>
            <property name="vexpand">True</property>
            <signal name="row-activated" handler="editShortcut:"/>
            <child>
              <object class="GtkTreeViewColumn" id="MenuName">
                <property name="title">Command</property>
              </object>
            </child>
            <child>
              <object class="GtkTreeViewColumn" id="HotKey">
                <property name="title">Hot Key</property>
              </object>
            </child>
          </object>
        </child>
        <child>
          <object class="GtkButton" id="mEditButton">
            <property name="visible">True</property>
            <property name="label">Edit</property>
            <signal name="clicked" handler="editShortcut:"/>
          </object>
        </child>
        <child>
          <object class="GtkButton" id="mRemoveButton">
            <property name="visible">True</property>
            <property name="label">Remove</property>
            <signal name="clicked" handler="removeShortcut:"/>
          </object>
        </child>
      </object>
    </child>
  </object>
</interface>
)";

// Stands in for the real controller: when a row is opened for editing, it records the shortcut
// name of the chosen item (or "(none)" when there is no item info or no name) in `edited`, so the
// test can tell which row a double click reached.
class RecordingController : public KeyvaneController {
  public:
    void showHotKeyDialogForMenuItem() override {
        CFTypeRef name =
            chosenItemInfo() ? CFDictionaryGetValue(chosenItemInfo(), kShortcutNameKey) : nullptr;
        edited.push_back(name ? utf8(static_cast<CFStringRef>(name)) : "(none)");
    }
    std::vector<std::string> edited;
};

// Collects the name of each record in list order; a null list gives an empty vector.
std::vector<std::string> namesOf(CFArrayRef list) {
    std::vector<std::string> names;
    for (CFIndex i = 0; list && i < CFArrayGetCount(list); ++i) {
        auto record = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(list, i));
        names.push_back(utf8(static_cast<CFStringRef>(CFDictionaryGetValue(record, kShortcutNameKey))));
    }
    return names;
}

// Where a row of the tree view lies on the screen.
bool rowPoint(GtkWidget* treeView, int row, int& x, int& y) {
    // Returns false until the tree view has laid out the row, which is why callers poll it with
    // runUntil.
    if (!treeView || !GTK_IS_TREE_VIEW(treeView))
        return false;
    GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
    GdkRectangle cell{};
    // The cell area comes back in bin-window coordinates, measured below the column headers, so it
    // is converted to widget coordinates before screenPoint adds the toplevel offset and the
    // window origin.
    gtk_tree_view_get_cell_area(GTK_TREE_VIEW(treeView), path, nullptr, &cell);
    gtk_tree_path_free(path);
    // A row that is not yet shown has a height of zero here, and false is returned.
    if (cell.height <= 0)
        return false;
    int widgetX = 0;
    int widgetY = 0;
    gtk_tree_view_convert_bin_window_to_widget_coords(GTK_TREE_VIEW(treeView), cell.x, cell.y, &widgetX,
                                                      &widgetY);
    cell.x = widgetX;
    cell.y = widgetY;
    // Width is capped at 40 so the point stays near the row's left edge; e.g. a 24-pixel-high row
    // at widget y 30 gives a point 12 pixels lower, at 42 plus the window's place.
    cell.width = std::min(cell.width, 40);
    return screenPoint(treeView, x, y, cell);
}

TEST(ShortcutTable, RemovingRowsTwoAndFiveOfSevenWithRealClicks) {
    KEYVANE_REQUIRE_XVFB(XvfbDisplay::WindowManager::openbox);
    testsupport::TempHome home;
    SetKeyvaneIdentifiers();
    auto stored = adoptCF(CreateShortcutList());
    // Seven shortcuts named "Command 0" to "Command 6". Odd ones go under "/Tools" and get Shift,
    // because i << 9 & shiftKey keeps bit 9 only for odd i (3 << 9 = 0x600, & 0x200 = 0x200). Even
    // ones go under "/" with Command alone.
    for (int i = 0; i < 7; ++i) {
        auto name = adoptCF(CFStringCreateWithFormat(nullptr, nullptr, CFSTR("Command %d"), i));
        AddShortcut(stored.get(), CFSTR("Text.plugin"), i % 2 ? CFSTR("/Tools") : CFSTR("/"), name.get(),
                    CFSTR("k"), cmdKey | (i << 9 & shiftKey), kVK_ANSI_K, false);
    }
    // Written and synchronized before the nib loads, so the table can show all seven rows as soon
    // as it appears.
    SaveShortcutsToPrefs(kKeyvaneIdentifier, kShortcutListKey, stored.get());
    CFPreferencesAppSynchronize(kKeyvaneIdentifier);

    NSApplication::sharedApplication();
    RecordingController controller;
    HotKeyListController listController;
    listController.mKeyvaneController = &controller;
    NSRef<NSNib> nib = NSNib::createWithString(kTableWindow);
    ASSERT_TRUE(nib->instantiateWithOwner(&listController));
    ASSERT_NE(listController.mShortcutTableView, nullptr);
    ASSERT_NE(listController.mRemoveButton, nullptr);
    ASSERT_NE(listController.mEditButton, nullptr);
    // Both controllers share one table view.
    controller.mShortcutTableView = listController.mShortcutTableView;
    NSTableView* table = listController.mShortcutTableView;
    EXPECT_EQ(table->numberOfRows(), 7);
    // With nothing selected, Remove starts disabled.
    EXPECT_FALSE(listController.mRemoveButton->isEnabled());

    NSWindow* window = dynamic_cast<NSWindow*>(nib->objectWithIdentifier("tableWindow"));
    ASSERT_NE(window, nullptr);
    window->makeKeyAndOrderFront();
    // Placed and focused by the window manager before any click is aimed at it.
    ASSERT_TRUE(runUntil([&] { return window->isKeyWindow(); }));
    GtkWidget* treeView = widgetOf(table);
    int x = 0;
    int y = 0;
    // Waiting for the last of the seven rows means every row can be aimed at.
    ASSERT_TRUE(runUntil([&] { return rowPoint(treeView, 6, x, y); })) << "the table never showed its rows";

    FakeInput input;
    ASSERT_TRUE(input.ready());
    // A double click on a row opens that one shortcut.
    ASSERT_TRUE(rowPoint(treeView, 3, x, y));
    // A single click first, waited on until row 3 alone is selected, so the double click below
    // lands on a row that is already selected.
    input.click(x, y);
    ASSERT_TRUE(runUntil([&] { return table->isRowSelected(3) && table->numberOfSelectedRows() == 1; }))
        << "selected: " << table->numberOfSelectedRows() << " rows, row 3 " << table->isRowSelected(3);
    // click() moves the pointer and gives the toolkit its turns; clickHere follows at once, so the
    // two presses count as one double click and raise row-activated, whose editShortcut: handler
    // ends in the recorder.
    input.click(x, y);
    input.clickHere();
    EXPECT_TRUE(runUntil([&] { return !controller.edited.empty(); }));
    EXPECT_EQ(controller.edited.front(), "Command 3");

    // Clears the double click's selection, so the click on row 2 selects only that row.
    table->deselectAll();
    ASSERT_TRUE(rowPoint(treeView, 2, x, y));
    input.click(x, y);
    ASSERT_TRUE(runUntil([&] { return table->isRowSelected(2); }));
    EXPECT_TRUE(listController.mEditButton->isEnabled());
    ASSERT_TRUE(rowPoint(treeView, 5, x, y));
    // Control held around the click adds row 5 to the selection instead of replacing row 2.
    input.keyDown("Control_L");
    input.click(x, y);
    input.keyUp("Control_L");
    ASSERT_TRUE(runUntil([&] { return table->numberOfSelectedRows() == 2; }));
    EXPECT_TRUE(table->isRowSelected(2) && table->isRowSelected(5));
    // With two rows selected, Edit is disabled and Remove enabled.
    EXPECT_FALSE(listController.mEditButton->isEnabled());
    EXPECT_TRUE(listController.mRemoveButton->isEnabled());

    ASSERT_TRUE(screenPoint(widgetOf(listController.mRemoveButton), x, y));
    input.click(x, y);
    // Seven rows less the two removed leaves five.
    ASSERT_TRUE(runUntil([&] { return table->numberOfRows() == 5; }));

    // Removing indexes 2 and 5 leaves 0, 1, 3, 4 and 6 in their order.
    const std::vector<std::string> remaining = {"Command 0", "Command 1", "Command 3", "Command 4",
                                                "Command 6"};
    EXPECT_EQ(namesOf(controller.getShortcutList()), remaining);
    // The selection moves to row 1, the row just above the first removed one. Being odd, it is
    // shown with its "/Tools" submenu before its name.
    EXPECT_EQ(table->selectedRowIndexes().indexes(), std::vector<NSUInteger>{1});
    EXPECT_EQ(utf8(static_cast<CFStringRef>(
                  listController
                      .objectValueForTableColumn(table, table->tableColumnWithIdentifier(kMenuNameColumn), 1)
                      .get())),
              "/Tools/Command 1");
    // Saved: what the agent reads after the reload request.
    CFPreferencesAppSynchronize(kKeyvaneIdentifier);
    // Read back from the preferences on disk, to show that the shorter list was stored and not
    // only held in memory.
    auto saved = adoptCF(LoadShortcutsFromPrefs(kKeyvaneIdentifier, kShortcutListKey));
    EXPECT_EQ(namesOf(saved.get()), remaining);

    window->orderOut();
}

} // namespace
