/* WidgetMap.c - a GTK module for the scenario tests: it keeps, in the folder named by KEYVANE_WIDGET_MAP,
 * where the labelled widgets of the program's windows and menus are on screen, so that a test can click
 * a button or a menu item of another process by its text, as a person finds it by reading.
 *
 * Each program writes <folder>/<executable name>.map (programs started by a mapped one inherit the
 * variable and keep maps of their own).
 * One line per widget that is mapped, tab-separated:
 *   WINDOW-TITLE  KIND  TYPE  TEXT  X  Y  WIDTH  HEIGHT  SENSITIVE  WINDOW-X  WINDOW-Y
 * KIND is "window" or "popup" (menus), TYPE the widget's type name; X and Y are root coordinates, and
 * WINDOW-X and WINDOW-Y where the window was then, so a reader can tell a map from before a move. A
 * list's rows are listed as "GtkTreeViewRow", their text columns joined by " | ".
 * The file is replaced in one step whenever the picture changes, so a reader never sees half. */
#include <gtk/gtk.h>

#include <stdio.h>
#include <string.h>

static gchar* sMapPath;
static gchar* sLastMap;

typedef struct {
    GString* out;
    GtkWidget* toplevel;
    const char* title;
    const char* kind;
    int originX;
    int originY;
} Walk;

static const char* TextOf(GtkWidget* widget) {
    if (GTK_IS_LABEL(widget))
        return gtk_label_get_text(GTK_LABEL(widget));
    if (GTK_IS_BUTTON(widget))
        return gtk_button_get_label(GTK_BUTTON(widget));
    if (GTK_IS_ENTRY(widget))
        return gtk_entry_get_text(GTK_ENTRY(widget));
    return NULL;
}

/* Tabs and line breaks in a text would break the line format. */
static void AppendFlat(GString* out, const char* text) {
    for (const char* c = text; *c; ++c)
        g_string_append_c(out, (*c == '\t' || *c == '\n' || *c == '\r') ? ' ' : *c);
}

static void Visit(GtkWidget* widget, gpointer data);

static void AppendLine(Walk* walk, const char* type, const char* text, int x, int y, int width, int height,
                       gboolean sensitive) {
    AppendFlat(walk->out, walk->title);
    g_string_append_printf(walk->out, "\t%s\t%s\t", walk->kind, type);
    AppendFlat(walk->out, text);
    g_string_append_printf(walk->out, "\t%d\t%d\t%d\t%d\t%d\t%d\t%d\n", walk->originX + x, walk->originY + y,
                           width, height, sensitive ? 1 : 0, walk->originX, walk->originY);
}

/* Each top-level row of the list: its string columns, and where its first column is drawn. */
static void VisitRows(GtkTreeView* view, Walk* walk) {
    GtkTreeModel* model = gtk_tree_view_get_model(view);
    GtkTreeIter row;
    if (!model || !gtk_tree_model_get_iter_first(model, &row))
        return;
    int columns = gtk_tree_model_get_n_columns(model);
    do {
        GString* text = g_string_new(NULL);
        for (int column = 0; column < columns; ++column) {
            if (gtk_tree_model_get_column_type(model, column) != G_TYPE_STRING)
                continue;
            gchar* value = NULL;
            gtk_tree_model_get(model, &row, column, &value, -1);
            if (text->len)
                g_string_append(text, " | ");
            g_string_append(text, value ? value : "");
            g_free(value);
        }
        GtkTreePath* path = gtk_tree_model_get_path(model, &row);
        GdkRectangle area = {0, 0, 0, 0};
        gtk_tree_view_get_cell_area(view, path, gtk_tree_view_get_column(view, 0), &area);
        gtk_tree_path_free(path);
        int x = 0;
        int y = 0;
        gtk_tree_view_convert_bin_window_to_widget_coords(view, area.x, area.y, &x, &y);
        int inToplevelX = 0;
        int inToplevelY = 0;
        if (gtk_widget_translate_coordinates(GTK_WIDGET(view), walk->toplevel, x, y, &inToplevelX,
                                             &inToplevelY))
            AppendLine(walk, "GtkTreeViewRow", text->str, inToplevelX, inToplevelY, area.width, area.height,
                       TRUE);
        g_string_free(text, TRUE);
    } while (gtk_tree_model_iter_next(model, &row));
}

static void VisitChildren(GtkWidget* widget, Walk* walk) {
    if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(GTK_CONTAINER(widget), Visit, walk);
    /* A menu item's submenu lives in a toplevel of its own, which the outer loop visits. */
}

static void Visit(GtkWidget* widget, gpointer data) {
    Walk* walk = data;
    if (!gtk_widget_get_mapped(widget))
        return;
    const char* text = TextOf(widget);
    int x = 0;
    int y = 0;
    if (text && *text && gtk_widget_translate_coordinates(widget, walk->toplevel, 0, 0, &x, &y))
        AppendLine(walk, G_OBJECT_TYPE_NAME(widget), text, x, y, gtk_widget_get_allocated_width(widget),
                   gtk_widget_get_allocated_height(widget), gtk_widget_is_sensitive(widget));
    if (GTK_IS_TREE_VIEW(widget))
        VisitRows(GTK_TREE_VIEW(widget), walk);
    VisitChildren(widget, walk);
}

static void WriteMap(const char* map) {
    gchar* temporary = g_strconcat(sMapPath, ".new", NULL);
    if (g_file_set_contents(temporary, map, -1, NULL))
        rename(temporary, sMapPath);
    g_free(temporary);
}

static gboolean DrawMap(gpointer unused) {
    (void)unused;
    GString* out = g_string_new(NULL);
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item; item = item->next) {
        GtkWidget* toplevel = item->data;
        GdkWindow* window = gtk_widget_get_window(toplevel);
        if (!gtk_widget_get_mapped(toplevel) || !window)
            continue;
        Walk walk = {out, toplevel, "", "window", 0, 0};
        const char* title = gtk_window_get_title(GTK_WINDOW(toplevel));
        walk.title = title ? title : "";
        if (gtk_window_get_window_type(GTK_WINDOW(toplevel)) == GTK_WINDOW_POPUP)
            walk.kind = "popup";
        gdk_window_get_origin(window, &walk.originX, &walk.originY);
        VisitChildren(toplevel, &walk);
    }
    g_list_free(toplevels);
    if (!sLastMap || strcmp(sLastMap, out->str) != 0) {
        WriteMap(out->str);
        g_free(sLastMap);
        sLastMap = g_strdup(out->str);
    }
    g_string_free(out, TRUE);
    return G_SOURCE_CONTINUE;
}

G_MODULE_EXPORT void gtk_module_init(gint* argc, gchar*** argv);
G_MODULE_EXPORT void gtk_module_init(gint* argc, gchar*** argv) {
    (void)argc;
    (void)argv;
    const char* folder = g_getenv("KEYVANE_WIDGET_MAP");
    if (!folder || !*folder || sMapPath)
        return;
    gchar* executable = g_file_read_link("/proc/self/exe", NULL);
    gchar* name = g_path_get_basename(executable ? executable : "program");
    gchar* file = g_strconcat(name, ".map", NULL);
    sMapPath = g_build_filename(folder, file, NULL);
    g_free(file);
    g_free(name);
    g_free(executable);
    g_timeout_add(50, DrawMap, NULL);
}
