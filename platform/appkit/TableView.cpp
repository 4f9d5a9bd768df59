// TableView.cpp - NSTableView on a GtkTreeView: one string column of a GtkListStore per table column, filled
// from the data source.
#include <AppKit/NSTableView.h>

#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFString.h>

#include "appkit/StringConversion.h"
#include "appkit/ViewPeer.h"

#include <gtk/gtk.h>

#include <cmath>
#include <cstdio>

namespace {

// Strings come out as UTF-8, numbers as digits, and any other value as its Core Foundation
// description; a null value leaves the cell empty.
std::string textOfValue(CFTypeRef value) {
    if (!value)
        return {};
    if (CFGetTypeID(value) == CFStringGetTypeID())
        return appkit::utf8(static_cast<CFStringRef>(value));
    if (CFGetTypeID(value) == CFNumberGetTypeID()) {
        double number = 0;
        CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberDoubleType, &number);
        char buffer[64];
        // Whole numbers below 1e15 print with no fraction: 3.0 gives "3", while 2.5 gives "2.5"
        // and 1e20 gives "1e+20" through %g.
        if (std::floor(number) == number && std::fabs(number) < 1e15)
            std::snprintf(buffer, sizeof buffer, "%.0f", number);
        else
            std::snprintf(buffer, sizeof buffer, "%g", number);
        return buffer;
    }
    CFRetainPtr<CFStringRef> description = adoptCF(CFCopyDescription(value));
    return appkit::utf8(description.get());
}

PangoFontDescription* pangoFontOf(const NSFont& font) {
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, font.familyName.c_str());
    // The point size is taken as an absolute size in device units, scaled by PANGO_SCALE; the
    // caller frees the description.
    pango_font_description_set_absolute_size(description, font.pointSize * PANGO_SCALE);
    pango_font_description_set_weight(description, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    return description;
}

NSIndexSet rowsSelectedIn(GtkTreeView* treeView) {
    NSIndexSet rows;
    GList* paths = gtk_tree_selection_get_selected_rows(gtk_tree_view_get_selection(treeView), nullptr);
    for (GList* entry = paths; entry; entry = entry->next) {
        auto* path = static_cast<GtkTreePath*>(entry->data);
        // The model is a flat list, so the first index of each path is the row number.
        if (gtk_tree_path_get_depth(path) > 0)
            rows.addIndex(NSUInteger(gtk_tree_path_get_indices(path)[0]));
    }
    g_list_free_full(paths, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
    return rows;
}

void selectionChanged(GtkTreeSelection*, gpointer data);
void rowActivatedSignal(GtkTreeView*, GtkTreePath* path, GtkTreeViewColumn*, gpointer data);
gboolean mayChangeRow(GtkTreeSelection*, GtkTreeModel*, GtkTreePath* path, gboolean selected, gpointer data);

} // namespace

// The toolkit's signals reach the table through this friend-free bridge.
struct NSTableViewBridge {
    static void selectionChanged(NSTableView* table) { table->selectionChangedByToolkit(); }
    static void activated(NSTableView* table, NSInteger row) { table->rowActivated(row); }
    static bool maySelect(NSTableView* table, NSInteger row) {
        // While m_quietSelection is above zero the table itself is setting the selection, so the
        // delegate is not asked; with no delegate every row may be selected.
        if (table->m_quietSelection > 0 || !table->m_delegate)
            return true;
        return table->m_delegate->shouldSelectRow(table, row);
    }
};

namespace {

void selectionChanged(GtkTreeSelection*, gpointer data) {
    NSTableViewBridge::selectionChanged(static_cast<NSTableView*>(data));
}

void rowActivatedSignal(GtkTreeView*, GtkTreePath* path, GtkTreeViewColumn*, gpointer data) {
    if (gtk_tree_path_get_depth(path) > 0)
        NSTableViewBridge::activated(static_cast<NSTableView*>(data), gtk_tree_path_get_indices(path)[0]);
}

gboolean mayChangeRow(GtkTreeSelection*, GtkTreeModel*, GtkTreePath* path, gboolean selected, gpointer data) {
    // The toolkit passes the row's current state, so TRUE here means the row is about to be
    // deselected.
    if (selected || gtk_tree_path_get_depth(path) < 1)
        return TRUE; // deselecting is always allowed
    return NSTableViewBridge::maySelect(static_cast<NSTableView*>(data), gtk_tree_path_get_indices(path)[0]);
}

} // namespace

NSRef<NSTableColumn> NSTableColumn::create(CFStringRef identifier) {
    return adoptNS(new NSTableColumn(identifier));
}

NSTableColumn::NSTableColumn(CFStringRef identifier)
    : m_identifier(appkit::copyOrEmpty(identifier)), m_title(CFSTR("")) {}

void NSTableColumn::setTitle(CFStringRef title) {
    m_title = appkit::copyOrEmpty(title);
    // Before the column is attached, only the stored title changes; attachColumn applies it later.
    if (m_column)
        gtk_tree_view_column_set_title(GTK_TREE_VIEW_COLUMN(m_column), appkit::utf8(m_title.get()).c_str());
}

void NSTableColumn::setWidth(CGFloat width) {
    m_width = width;
    // A width of zero or less is stored but never applied. Rounding adds one half: 80.4 gives 80
    // and 80.5 gives 81.
    if (m_column && width > 0)
        gtk_tree_view_column_set_fixed_width(GTK_TREE_VIEW_COLUMN(m_column), int(width + 0.5));
}

NSRef<NSTableView> NSTableView::create(NSRect frame) {
    return adoptNS(new NSTableView(frame));
}

NSTableView::NSTableView(NSRect frame) : NSControl(frame) {
    GtkWidget* layout = peer().widget;
    // Without a peer widget no tree view is made; m_treeView stays null, and the methods that
    // check it keep only the table's own state.
    if (!layout)
        return;
    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_widget_set_size_request(scroller, int(frame.size.width + 0.5), int(frame.size.height + 0.5));
    GtkWidget* treeView = gtk_tree_view_new();
    gtk_container_add(GTK_CONTAINER(scroller), treeView);
    gtk_widget_show_all(scroller);
    gtk_layout_put(GTK_LAYOUT(layout), scroller, 0, 0);
    setUpTreeView(treeView);
    rebuildModel();
}

NSTableView::NSTableView(GtkWidget* existing) : NSControl(existing) {
    GtkWidget* widget = peer().widget;
    GtkWidget* treeView = nullptr;
    // The tree view may be the widget itself or the only child of a bin around it.
    if (widget && GTK_IS_TREE_VIEW(widget))
        treeView = widget;
    else if (widget && GTK_IS_BIN(widget) && GTK_IS_TREE_VIEW(gtk_bin_get_child(GTK_BIN(widget))))
        treeView = gtk_bin_get_child(GTK_BIN(widget)); // the scrolled window around it
    if (!treeView)
        return;
    setUpTreeView(treeView);
    // The file's columns, identified by their ids there (their titles when they have none).
    GList* columns = gtk_tree_view_get_columns(GTK_TREE_VIEW(treeView));
    for (GList* entry = columns; entry; entry = entry->next) {
        auto* gtkColumn = static_cast<GtkTreeViewColumn*>(entry->data);
        const char* name = gtk_buildable_get_name(GTK_BUILDABLE(gtkColumn));
        const char* title = gtk_tree_view_column_get_title(gtkColumn);
        NSRef<NSTableColumn> column =
            NSTableColumn::create(appkit::cfString(name ? name : (title ? title : "")).get());
        column->m_title = appkit::cfString(title ? title : "");
        column->m_column = gtkColumn;
        column->m_tableView = this;
        m_columns.push_back(column);
        // The column is pushed before attachColumn, which finds its position in m_columns and
        // binds that model column to it. Columns with equal identifiers all bind to the first
        // one's position.
        attachColumn(column.get());
    }
    g_list_free(columns);
    rebuildModel();
}

NSTableView::~NSTableView() {
    // Columns can outlive the table, so their back pointers are cleared first.
    for (auto& column : m_columns)
        column->m_tableView = nullptr;
    if (m_treeView) {
        // Every handler and the select function carry this table as data, so they are removed
        // before the table goes, then the reference from setUpTreeView is dropped.
        g_signal_handlers_disconnect_by_data(m_treeView, this);
        // A destroyed tree view (its window went first) has no selection any more.
        if (GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(m_treeView))) {
            g_signal_handlers_disconnect_by_data(selection, this);
            gtk_tree_selection_set_select_function(selection, nullptr, nullptr, nullptr);
        }
        g_object_unref(m_treeView);
    }
}

void NSTableView::setUpTreeView(GtkWidget* treeView) {
    // This reference lasts as long as the table and is released in the destructor.
    m_treeView = GTK_WIDGET(g_object_ref(treeView));
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(treeView));
    // The widget's own mode decides multiple selection; any mode but multiple becomes single.
    m_allowsMultipleSelection = gtk_tree_selection_get_mode(selection) == GTK_SELECTION_MULTIPLE;
    gtk_tree_selection_set_mode(selection,
                                m_allowsMultipleSelection ? GTK_SELECTION_MULTIPLE : GTK_SELECTION_SINGLE);
    gtk_tree_selection_set_select_function(selection, mayChangeRow, this, nullptr);
    g_signal_connect(selection, "changed", G_CALLBACK(selectionChanged), this);
    g_signal_connect(treeView, "row-activated", G_CALLBACK(rowActivatedSignal), this);
}

void NSTableView::attachColumn(NSTableColumn* column) {
    if (!m_treeView)
        return;
    // The column's position in m_columns is its model column number, so the column must already be
    // in m_columns.
    NSInteger index = columnWithIdentifier(column->identifier());
    auto* gtkColumn = static_cast<GtkTreeViewColumn*>(column->m_column);
    if (!gtkColumn) {
        gtkColumn = gtk_tree_view_column_new();
        gtk_tree_view_column_set_title(gtkColumn, appkit::utf8(column->title()).c_str());
        gtk_tree_view_column_set_resizable(gtkColumn, TRUE);
        if (column->width() > 0) {
            gtk_tree_view_column_set_sizing(gtkColumn, GTK_TREE_VIEW_COLUMN_FIXED);
            gtk_tree_view_column_set_fixed_width(gtkColumn, int(column->width() + 0.5));
        }
        gtk_tree_view_append_column(GTK_TREE_VIEW(m_treeView), gtkColumn);
        column->m_column = gtkColumn;
    }
    // The old renderers are cleared, so attaching again after a font change or a column removal
    // leaves one renderer, not several.
    gtk_cell_layout_clear(GTK_CELL_LAYOUT(gtkColumn));
    GtkCellRenderer* renderer = gtk_cell_renderer_text_new();
    PangoFontDescription* font = pangoFontOf(m_font);
    g_object_set(renderer, "font-desc", font, nullptr);
    pango_font_description_free(font);
    gtk_tree_view_column_pack_start(gtkColumn, renderer, TRUE);
    gtk_tree_view_column_add_attribute(gtkColumn, renderer, "text", int(index));
}

void NSTableView::addTableColumn(NSTableColumn* column) {
    // A column that already belongs to any table is ignored.
    if (!column || column->m_tableView)
        return;
    m_columns.push_back(column);
    column->m_tableView = this;
    attachColumn(column);
    rebuildModel();
}

void NSTableView::removeTableColumn(NSTableColumn* column) {
    NSInteger index = -1;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].get() == column)
            index = NSInteger(i);
    }
    if (index < 0)
        return;
    // The reference keeps the column alive after it leaves m_columns, since it is still used
    // below.
    NSRef<NSTableColumn> keep(column);
    m_columns.erase(m_columns.begin() + index);
    column->m_tableView = nullptr;
    if (m_treeView && column->m_column)
        gtk_tree_view_remove_column(GTK_TREE_VIEW(m_treeView), GTK_TREE_VIEW_COLUMN(column->m_column));
    column->m_column = nullptr;
    // Removing the first of three columns moves the other two to model columns 0 and 1, so each
    // must be bound again.
    for (auto& remaining : m_columns)
        attachColumn(remaining.get()); // the model's column numbers moved
    rebuildModel();
}

std::vector<NSTableColumn*> NSTableView::tableColumns() const {
    std::vector<NSTableColumn*> columns;
    for (auto& column : m_columns)
        columns.push_back(column.get());
    return columns;
}

NSInteger NSTableView::columnWithIdentifier(CFStringRef identifier) const {
    if (!identifier)
        return -1;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (CFEqual(m_columns[i]->identifier(), identifier))
            return NSInteger(i);
    }
    return -1;
}

NSTableColumn* NSTableView::tableColumnWithIdentifier(CFStringRef identifier) const {
    NSInteger index = columnWithIdentifier(identifier);
    return index < 0 ? nullptr : m_columns[size_t(index)].get();
}

void NSTableView::reloadData() {
    NSRef<NSTableView> keep(this);
    rebuildModel();
}

void NSTableView::rebuildModel() {
    // A negative count from the data source counts as zero; with no data source there are no rows.
    m_numberOfRows = m_dataSource ? std::max<NSInteger>(0, m_dataSource->numberOfRowsInTableView(this)) : 0;
    if (m_treeView) {
        // A list store needs at least one column, so a table with no columns still gets one string
        // column.
        size_t columnCount = std::max<size_t>(1, m_columns.size());
        std::vector<GType> types(columnCount, G_TYPE_STRING);
        GtkListStore* store = gtk_list_store_newv(int(columnCount), types.data());
        for (NSInteger row = 0; row < m_numberOfRows; ++row) {
            GtkTreeIter iter;
            gtk_list_store_append(store, &iter);
            // Every reload asks the data source once per cell, rows times columns calls in all.
            for (size_t column = 0; column < m_columns.size(); ++column) {
                CFRetainPtr<CFTypeRef> value =
                    m_dataSource->objectValueForTableColumn(this, m_columns[column].get(), row);
                std::string text = textOfValue(value.get());
                gtk_list_store_set(store, &iter, int(column), text.c_str(), -1);
            }
        }
        // Replacing the model clears the toolkit's selection; the counter keeps that from reaching
        // selectionChangedByToolkit or the delegate.
        ++m_quietSelection;
        gtk_tree_view_set_model(GTK_TREE_VIEW(m_treeView), GTK_TREE_MODEL(store));
        --m_quietSelection;
        // The tree view holds its own reference to the store.
        g_object_unref(store);
    }
    // Rows that still exist stay selected.
    NSIndexSet kept;
    // With rows 2 and 5 selected and four rows left, only row 2 stays.
    for (NSUInteger row : m_selection) {
        if (NSInteger(row) < m_numberOfRows)
            kept.addIndex(row);
    }
    NSInteger last = m_lastSelectedRow < m_numberOfRows ? m_lastSelectedRow : -1;
    applySelection(kept, last); // also selects them again in the new model
}

void NSTableView::applySelection(const NSIndexSet& rows, NSInteger lastRow) {
    // Rows past the end are dropped, and in single selection only the first row the set yields is
    // kept.
    NSIndexSet wanted;
    for (NSUInteger row : rows) {
        if (NSInteger(row) >= m_numberOfRows)
            continue;
        if (!m_allowsMultipleSelection && wanted.count() == 1)
            break;
        wanted.addIndex(row);
    }
    if (m_treeView) {
        ++m_quietSelection;
        GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(m_treeView));
        gtk_tree_selection_unselect_all(selection);
        for (NSUInteger row : wanted) {
            GtkTreePath* path = gtk_tree_path_new_from_indices(int(row), -1);
            gtk_tree_selection_select_path(selection, path);
            gtk_tree_path_free(path);
        }
        --m_quietSelection;
    }
    // The requested row stays the selected row when it is still selected; otherwise the first
    // selected row, or -1 when none is.
    m_lastSelectedRow = wanted.containsIndex(NSUInteger(lastRow)) ? lastRow
                        : wanted.count()                          ? NSInteger(wanted.firstIndex())
                                                                  : -1;
    // The delegate hears only of a real change, and only after m_selection already holds the new
    // rows.
    bool changed = !(wanted == m_selection);
    m_selection = wanted;
    if (changed && m_delegate)
        m_delegate->tableViewSelectionDidChange(this);
}

void NSTableView::selectionChangedByToolkit() {
    // Changes the table makes itself are already recorded by applySelection, so only those the
    // user makes are read here.
    if (m_quietSelection > 0 || !m_treeView)
        return;
    NSIndexSet rows = rowsSelectedIn(GTK_TREE_VIEW(m_treeView));
    if (rows == m_selection)
        return;
    NSInteger last = -1;
    GtkTreePath* cursor = nullptr;
    // The cursor row becomes selectedRow when it is one of the selected rows; otherwise the first
    // selected row does.
    gtk_tree_view_get_cursor(GTK_TREE_VIEW(m_treeView), &cursor, nullptr);
    if (cursor) {
        if (gtk_tree_path_get_depth(cursor) > 0 &&
            rows.containsIndex(NSUInteger(gtk_tree_path_get_indices(cursor)[0])))
            last = gtk_tree_path_get_indices(cursor)[0];
        gtk_tree_path_free(cursor);
    }
    // The delegate's callback may release the last reference to the table, so one is held until
    // the method returns.
    NSRef<NSTableView> keep(this);
    m_selection = rows;
    m_lastSelectedRow = last >= 0 ? last : (rows.count() ? NSInteger(rows.firstIndex()) : -1);
    if (m_delegate)
        m_delegate->tableViewSelectionDidChange(this);
}

void NSTableView::setAllowsMultipleSelection(bool allows) {
    m_allowsMultipleSelection = allows;
    if (m_treeView) {
        // Narrowing the mode can unselect rows in the toolkit; the counter keeps that from being
        // reported as the user's change.
        ++m_quietSelection;
        gtk_tree_selection_set_mode(gtk_tree_view_get_selection(GTK_TREE_VIEW(m_treeView)),
                                    allows ? GTK_SELECTION_MULTIPLE : GTK_SELECTION_SINGLE);
        --m_quietSelection;
    }
    // With rows 1 and 3 selected and 3 the last one, only row 1 is kept, and it becomes the
    // selected row.
    if (!allows && m_selection.count() > 1)
        applySelection(m_selection, m_lastSelectedRow);
}

NSInteger NSTableView::selectedRow() const {
    // The last row selected, not the lowest; -1 when nothing is selected.
    return m_lastSelectedRow;
}
NSInteger NSTableView::numberOfSelectedRows() const {
    return NSInteger(m_selection.count());
}
NSIndexSet NSTableView::selectedRowIndexes() const {
    return m_selection;
}
bool NSTableView::isRowSelected(NSInteger row) const {
    return row >= 0 && m_selection.containsIndex(NSUInteger(row));
}

// Rows past the end are ignored. In single selection the first row in range replaces everything,
// and the first row added becomes the selected row.
void NSTableView::selectRowIndexes(const NSIndexSet& indexes, bool byExtendingSelection) {
    NSRef<NSTableView> keep(this);
    NSIndexSet rows = byExtendingSelection ? m_selection : NSIndexSet();
    NSInteger last = byExtendingSelection ? m_lastSelectedRow : -1;
    bool first = true;
    for (NSUInteger row : indexes) {
        if (NSInteger(row) >= m_numberOfRows)
            continue;
        if (!m_allowsMultipleSelection)
            rows.removeAllIndexes();
        rows.addIndex(row);
        if (first)
            last = NSInteger(row);
        first = false;
        if (!m_allowsMultipleSelection)
            break;
    }
    applySelection(rows, last);
}

void NSTableView::deselectRow(NSInteger row) {
    if (!isRowSelected(row))
        return;
    NSRef<NSTableView> keep(this);
    NSIndexSet rows = m_selection;
    rows.removeIndex(NSUInteger(row));
    // When the removed row was the selected one, applySelection picks the first row that remains.
    applySelection(rows, m_lastSelectedRow);
}

void NSTableView::deselectAll() {
    NSRef<NSTableView> keep(this);
    applySelection(NSIndexSet(), -1);
}

void NSTableView::selectAll() {
    // Single selection leaves selectAll doing nothing. With zero rows the range is empty, and row
    // 0 is not in it, so the selected row becomes -1.
    if (!m_allowsMultipleSelection)
        return;
    NSRef<NSTableView> keep(this);
    applySelection(NSIndexSet::indexSetWithIndexesInRange(0, NSUInteger(m_numberOfRows)), 0);
}

void NSTableView::rowActivated(NSInteger row) {
    // The clicked row is recorded even when the table is disabled or has no double action.
    m_clickedRow = row;
    if (!m_doubleAction || !isEnabled())
        return;
    NSRef<NSTableView> keep(this);
    // The action is copied before the call, so it runs in full even if it replaces m_doubleAction.
    NSAction action = m_doubleAction;
    action(this);
}

void NSTableView::performDoubleClickOnRow(NSInteger row) {
    // Rows outside the model are ignored, so no action runs for them.
    if (row < 0 || row >= m_numberOfRows)
        return;
    rowActivated(row);
}

void NSTableView::setFont(NSFont font) {
    m_font = std::move(font);
    // Attaching again gives every column a renderer with the new font; the model itself is kept.
    for (auto& column : m_columns)
        attachColumn(column.get());
}
