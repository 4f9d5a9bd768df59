// NSTableView.h - a table of rows and identified columns filled by a data source (GtkTreeView on a
// GtkListStore).
#pragma once

#include <AppKit/NSControl.h>
#include <AppKit/NSFont.h>
#include <AppKit/NSIndexSet.h>

#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFRetainPtr.h>

#include <vector>

class NSTableView;

class NSTableColumn : public NSObject {
  public:
    static NSRef<NSTableColumn> create(CFStringRef identifier);

    CFStringRef identifier() const { return m_identifier.get(); }
    // The header text. A copy is kept; null stands for the empty string.
    void setTitle(CFStringRef title);
    CFStringRef title() const { return m_title.get(); }
    void setWidth(CGFloat width);
    CGFloat width() const { return m_width; }
    // The table holding the column, not retained.
    NSTableView* tableView() const { return m_tableView; }

  private:
    friend class NSTableView;
    explicit NSTableColumn(CFStringRef identifier);
    ~NSTableColumn() override = default;

    CFRetainPtr<CFStringRef> m_identifier;
    CFRetainPtr<CFStringRef> m_title;
    CGFloat m_width = 100;
    NSTableView* m_tableView = nullptr;
    void* m_column = nullptr; // the GtkTreeViewColumn, owned by the tree view
};

// Where the rows come from. Asked again at every reloadData (and noteNumberOfRowsChanged).
class NSTableViewDataSource {
  public:
    virtual ~NSTableViewDataSource() = default;
    virtual NSInteger numberOfRowsInTableView(NSTableView*) { return 0; }
    // The cell's value, owned by the holder: a string is shown as it is, a number in decimal, anything
    // else by its description; null leaves the cell empty.
    virtual CFRetainPtr<CFTypeRef> objectValueForTableColumn(NSTableView*, NSTableColumn*,
                                                             NSInteger /*row*/) {
        return nullptr;
    }
};

// What the table tells its delegate; every method does nothing (or allows) unless overridden.
class NSTableViewDelegate {
  public:
    virtual ~NSTableViewDelegate() = default;
    // After every change of the selection by the user or by the program (reloadData that drops
    // selected rows included), once per change.
    virtual void tableViewSelectionDidChange(NSTableView*) {}
    // Asked before the user selects a row (not for selections made by the program).
    virtual bool shouldSelectRow(NSTableView*, NSInteger /*row*/) { return true; }
};

// A table from an interface file wraps its GtkTreeView: each GtkTreeViewColumn becomes a column whose
// identifier is the column's id in the file (its title when it has none), and the table takes over
// the model and the cell renderers. Double-clicking a row (or Return on it) sends the double action.
class NSTableView : public NSControl {
  public:
    static NSRef<NSTableView> create(NSRect frame);

    // Retains the column and shows it after the others.
    void addTableColumn(NSTableColumn* column);
    void removeTableColumn(NSTableColumn* column);
    std::vector<NSTableColumn*> tableColumns() const;
    // -1 / null when no column has the identifier.
    NSInteger columnWithIdentifier(CFStringRef identifier) const;
    NSTableColumn* tableColumnWithIdentifier(CFStringRef identifier) const;

    // Neither is retained.
    void setDataSource(NSTableViewDataSource* dataSource) { m_dataSource = dataSource; }
    NSTableViewDataSource* dataSource() const { return m_dataSource; }
    void setDelegate(NSTableViewDelegate* delegate) { m_delegate = delegate; }
    NSTableViewDelegate* delegate() const { return m_delegate; }

    // Asks the data source for the number of rows and every cell again. Selected rows that still exist
    // stay selected; the others leave the selection (and the delegate hears of it).
    void reloadData();
    void noteNumberOfRowsChanged() { reloadData(); }
    NSInteger numberOfRows() const { return m_numberOfRows; }

    void setAllowsMultipleSelection(bool allows);
    bool allowsMultipleSelection() const { return m_allowsMultipleSelection; }
    void setAllowsEmptySelection(bool allows) { m_allowsEmptySelection = allows; }
    bool allowsEmptySelection() const { return m_allowsEmptySelection; }

    // The last selected row (the lowest when the program chose several); -1 when none.
    NSInteger selectedRow() const;
    NSInteger numberOfSelectedRows() const;
    NSIndexSet selectedRowIndexes() const;
    bool isRowSelected(NSInteger row) const;
    // Rows out of range are ignored; without extending, the selection is replaced. More than one row in
    // a table that does not allow multiple selection keeps the first.
    void selectRowIndexes(const NSIndexSet& indexes, bool byExtendingSelection);
    void deselectRow(NSInteger row);
    void deselectAll();
    void selectAll();

    // Sent with the table as sender when a row is double-clicked or activated with Return.
    void setDoubleAction(NSAction action) { m_doubleAction = std::move(action); }
    template <typename Target> void setDoubleAction(Target* target, void (Target::*method)(NSObject*)) {
        m_doubleAction = [target, method](NSObject* sender) { (target->*method)(sender); };
    }
    bool hasDoubleAction() const { return static_cast<bool>(m_doubleAction); }
    // The row of the last double click (or activation), -1 before any; valid during the double action.
    NSInteger clickedRow() const { return m_clickedRow; }
    // As the user double-clicking the row: sets clickedRow and sends the double action.
    void performDoubleClickOnRow(NSInteger row);

    // The font of every cell (the system font of 13 points unless set).
    void setFont(NSFont font);
    const NSFont& font() const { return m_font; }

  private:
    friend class NSNib;
    friend struct NSTableViewBridge;
    explicit NSTableView(NSRect frame);
    explicit NSTableView(GtkWidget* existing);
    ~NSTableView() override;
    void setUpTreeView(GtkWidget* treeView);
    void attachColumn(NSTableColumn* column);
    void rebuildModel();
    void selectionChangedByToolkit();
    void applySelection(const NSIndexSet& rows, NSInteger lastRow);
    void rowActivated(NSInteger row);

    std::vector<NSRef<NSTableColumn>> m_columns;
    NSTableViewDataSource* m_dataSource = nullptr;
    NSTableViewDelegate* m_delegate = nullptr;
    NSAction m_doubleAction;
    NSFont m_font = NSFont::systemFontOfSize(13.0);
    NSInteger m_numberOfRows = 0;
    NSInteger m_clickedRow = -1;
    NSInteger m_lastSelectedRow = -1;
    bool m_allowsMultipleSelection = false;
    bool m_allowsEmptySelection = true;
    int m_quietSelection = 0; // > 0 while the program changes the selection
    NSIndexSet m_selection;   // the model's selection without a display
    GtkWidget* m_treeView = nullptr;
    void* m_store = nullptr; // the GtkListStore
};
