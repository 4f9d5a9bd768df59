// TableViewTests.cpp - tables: cells from the data source by column identifier, selection and its
// notifications, double action.
#include "AppKitTestSupport.h"
#include "XvfbDisplay.h"

#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFString.h>

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testsupport::XvfbDisplay;

namespace {

// One object serves as both data source and delegate. The tests change rows and refusedRow between
// reloads and selections.
struct Shortcuts : NSTableViewDataSource, NSTableViewDelegate {
    std::vector<std::pair<std::string, int>> rows{{"Copy path", 1}, {"Open in terminal", 2}, {"Reveal", 3}};
    int selectionChanges = 0;
    NSInteger refusedRow = -1;

    NSInteger numberOfRowsInTableView(NSTableView*) override { return NSInteger(rows.size()); }
    // The "Command" column gets the row's name as a string; every other column gets its number.
    // row is used unchecked, so it must be within rows.
    CFRetainPtr<CFTypeRef> objectValueForTableColumn(NSTableView*, NSTableColumn* column,
                                                     NSInteger row) override {
        if (CFEqual(column->identifier(), CFSTR("Command")))
            return adoptCF(static_cast<CFTypeRef>(
                CFStringCreateWithCString(nullptr, rows[size_t(row)].first.c_str(), kCFStringEncodingUTF8)));
        int number = rows[size_t(row)].second;
        return adoptCF(static_cast<CFTypeRef>(CFNumberCreate(nullptr, kCFNumberIntType, &number)));
    }
    void tableViewSelectionDidChange(NSTableView*) override { ++selectionChanges; }
    // refusedRow -1 means that no row is refused.
    bool shouldSelectRow(NSTableView*, NSInteger row) override { return row != refusedRow; }
};

// Adds two columns, only the first titled, and reloads so the rows exist before the table is
// returned.
NSRef<NSTableView> makeTable(Shortcuts& shortcuts) {
    NSRef<NSTableView> table = NSTableView::create(NSMakeRect(0, 0, 300, 200));
    NSRef<NSTableColumn> command = NSTableColumn::create(CFSTR("Command"));
    command->setTitle(CFSTR("Command"));
    table->addTableColumn(command.get());
    table->addTableColumn(NSTableColumn::create(CFSTR("HotKey")).get());
    table->setDataSource(&shortcuts);
    table->setDelegate(&shortcuts);
    table->reloadData();
    return table;
}

// What the tree view shows in a cell.
std::string cellText(NSTableView* table, int row, int column) {
    // The native widget's first child is a scrolled window, and the tree view is that window's
    // child.
    GList* children = gtk_container_get_children(GTK_CONTAINER(table->nativeWidget()));
    GtkWidget* scroller = GTK_WIDGET(children->data);
    g_list_free(children);
    GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(gtk_bin_get_child(GTK_BIN(scroller))));
    GtkTreeIter iter;
    if (!gtk_tree_model_iter_nth_child(model, &iter, nullptr, row))
        return "<no row>";
    gchar* text = nullptr;
    // The column index is the model column; the text is a copy, freed below, and null reads as "".
    gtk_tree_model_get(model, &iter, column, &text, -1);
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

TEST(TableView, ShowsTheDataSourcesCellsByColumnIdentifier) {
    KEYVANE_REQUIRE_XVFB(XvfbDisplay::WindowManager::none);
    Shortcuts shortcuts;
    NSRef<NSTableView> table = makeTable(shortcuts);
    EXPECT_EQ(table->numberOfRows(), 3);
    EXPECT_EQ(table->columnWithIdentifier(CFSTR("HotKey")), 1);
    EXPECT_EQ(table->columnWithIdentifier(CFSTR("Nothing")), -1);
    EXPECT_EQ(cellText(table.get(), 1, 0), "Open in terminal");
    // The number 3 from the data source is shown as the text "3".
    EXPECT_EQ(cellText(table.get(), 2, 1), "3");

    shortcuts.rows.push_back({"Added", 4});
    // The table shows the data source's rows only after reloadData.
    table->reloadData();
    EXPECT_EQ(table->numberOfRows(), 4);
    EXPECT_EQ(cellText(table.get(), 3, 0), "Added");
}

TEST(TableView, SelectionByProgramAndByUserIsReportedOncePerChange) {
    KEYVANE_REQUIRE_XVFB(XvfbDisplay::WindowManager::none);
    Shortcuts shortcuts;
    NSRef<NSTableView> table = makeTable(shortcuts);
    table->setAllowsMultipleSelection(true);
    EXPECT_EQ(table->selectedRow(), -1);

    // Index 9 is out of range and dropped; the change is reported once.
    table->selectRowIndexes(NSIndexSet{0, 2, 9}, false); // 9 is out of range
    EXPECT_EQ(table->selectedRowIndexes(), (NSIndexSet{0, 2}));
    EXPECT_EQ(table->selectedRow(), 0);
    EXPECT_EQ(shortcuts.selectionChanges, 1);
    // Extending with a row that is already selected changes nothing, so nothing is reported.
    table->selectRowIndexes(NSIndexSet{0}, true); // already selected: no change
    EXPECT_EQ(shortcuts.selectionChanges, 1);

    // A click in the tree view.
    GList* children = gtk_container_get_children(GTK_CONTAINER(table->nativeWidget()));
    GtkTreeView* treeView = GTK_TREE_VIEW(gtk_bin_get_child(GTK_BIN(children->data)));
    g_list_free(children);
    GtkTreeSelection* selection = gtk_tree_view_get_selection(treeView);
    // Clearing and then selecting may be reported as separate changes, hence at least 2 rather
    // than exactly.
    gtk_tree_selection_unselect_all(selection);
    GtkTreePath* path = gtk_tree_path_new_from_indices(1, -1);
    gtk_tree_selection_select_path(selection, path);
    gtk_tree_path_free(path);
    EXPECT_EQ(table->selectedRowIndexes(), (NSIndexSet{1}));
    EXPECT_EQ(table->selectedRow(), 1);
    EXPECT_GE(shortcuts.selectionChanges, 2);

    // The delegate refuses a row to the user.
    int before = shortcuts.selectionChanges;
    shortcuts.refusedRow = 2;
    path = gtk_tree_path_new_from_indices(2, -1);
    gtk_tree_selection_select_path(selection, path);
    gtk_tree_path_free(path);
    // The delegate is consulted for selections made in the tree view too; the refused row stays
    // unselected and nothing is reported.
    EXPECT_FALSE(table->isRowSelected(2));
    EXPECT_EQ(shortcuts.selectionChanges, before);

    // Rows that disappear leave the selection.
    table->selectRowIndexes(NSIndexSet{0, 2}, false);
    before = shortcuts.selectionChanges;
    shortcuts.rows.resize(1);
    // Shrinking to one row drops row 2 from the selection; that counts as one change.
    table->reloadData();
    EXPECT_EQ(table->selectedRowIndexes(), (NSIndexSet{0}));
    EXPECT_EQ(shortcuts.selectionChanges, before + 1);
    table->reloadData();
    EXPECT_EQ(shortcuts.selectionChanges, before + 1) << "a reload that keeps the selection is no change";

    table->deselectAll();
    EXPECT_EQ(table->numberOfSelectedRows(), 0);
    EXPECT_EQ(table->selectedRow(), -1);
    // Clearing the selection counts as one more change.
    EXPECT_EQ(shortcuts.selectionChanges, before + 2);
}

TEST(TableView, SingleSelectionKeepsOneRow) {
    KEYVANE_REQUIRE_XVFB(XvfbDisplay::WindowManager::none);
    Shortcuts shortcuts;
    NSRef<NSTableView> table = makeTable(shortcuts);
    EXPECT_FALSE(table->allowsMultipleSelection());
    table->selectRowIndexes(NSIndexSet{1, 2}, false);
    // With single selection, only the first index, 1, is kept.
    EXPECT_EQ(table->selectedRowIndexes(), (NSIndexSet{1}));
    table->selectRowIndexes(NSIndexSet{2}, true);
    // Extending replaces the selected row instead of adding to it.
    EXPECT_EQ(table->selectedRowIndexes(), (NSIndexSet{2}));
    table->selectAll();
    // selectAll selects one row when multiple selection is off.
    EXPECT_EQ(table->numberOfSelectedRows(), 1);
}

TEST(TableView, DoubleActionGetsTheClickedRow) {
    KEYVANE_REQUIRE_XVFB(XvfbDisplay::WindowManager::none);
    Shortcuts shortcuts;
    NSRef<NSTableView> table = makeTable(shortcuts);
    std::vector<NSInteger> clicked;
    NSTableView* sender = nullptr;
    table->setDoubleAction([&](NSObject* from) {
        // -2 records a call whose sender is not a table view.
        sender = dynamic_cast<NSTableView*>(from);
        clicked.push_back(sender ? sender->clickedRow() : -2);
    });
    GList* children = gtk_container_get_children(GTK_CONTAINER(table->nativeWidget()));
    GtkTreeView* treeView = GTK_TREE_VIEW(gtk_bin_get_child(GTK_BIN(children->data)));
    g_list_free(children);
    GtkTreePath* path = gtk_tree_path_new_from_indices(2, -1);
    // Activating row 2 in the tree view runs the double action with clickedRow 2.
    gtk_tree_view_row_activated(treeView, path, gtk_tree_view_get_column(treeView, 0));
    gtk_tree_path_free(path);
    table->performDoubleClickOnRow(1);
    // An out-of-range row runs no action, so only two calls are recorded.
    table->performDoubleClickOnRow(7); // no such row
    EXPECT_EQ(sender, table.get());
    EXPECT_EQ(clicked, (std::vector<NSInteger>{2, 1}));
}

TEST(TableView, WorksAsAModelWithoutColumnsOrDataSource) {
    KEYVANE_REQUIRE_XVFB(XvfbDisplay::WindowManager::none);
    NSRef<NSTableView> table = NSTableView::create(NSMakeRect(0, 0, 100, 100));
    // Without a data source the table has no rows, and selecting row 0 is ignored.
    table->reloadData();
    EXPECT_EQ(table->numberOfRows(), 0);
    table->selectRowIndexes(NSIndexSet{0}, false);
    EXPECT_EQ(table->selectedRow(), -1);
}

} // namespace
