// SelectionRequestor.cpp - the key window's focused widget and its selection, for the widgets that have one.
#include "SelectionRequestor.h"

namespace quillpick {

namespace {

GtkWindow* visibleTopLevelWhere(bool (*matches)(GtkWindow*, GdkWindow*), GdkWindow* argument) {
    GList* windows = gtk_window_list_toplevels(); // the list is ours, the windows are not
    GtkWindow* found = nullptr;
    for (GList* item = windows; item && !found; item = item->next) {
        auto* window = GTK_WINDOW(item->data);
        if (gtk_widget_get_visible(GTK_WIDGET(window)) && matches(window, argument))
            found = window;
    }
    g_list_free(windows);
    return found;
}

// While another client grabs the keyboard (the agent, for the hot key being pressed) GTK counts none of
// our windows active, but the window manager still names the one the user works in.
GdkWindow* windowManagersActiveWindow() {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GdkScreen* screen = gdk_screen_get_default();
    return screen ? gdk_screen_get_active_window(screen) : nullptr; // a new reference, or none
    G_GNUC_END_IGNORE_DEPRECATIONS
}

GtkWindow* activeTopLevelWindow() {
    if (GtkWindow* active = visibleTopLevelWhere(
            [](GtkWindow* window, GdkWindow*) { return bool(gtk_window_is_active(window)); }, nullptr))
        return active;
    GdkWindow* named = windowManagersActiveWindow();
    if (!named)
        return nullptr;
    GtkWindow* window = visibleTopLevelWhere(
        [](GtkWindow* candidate, GdkWindow* wanted) {
            return gtk_widget_get_window(GTK_WIDGET(candidate)) == wanted;
        },
        named);
    g_object_unref(named);
    return window;
}

bool editableSelection(GtkEditable* editable, std::string* text) {
    gint start = 0;
    gint end = 0;
    if (!gtk_editable_get_selection_bounds(editable, &start, &end) || start == end)
        return false;
    if (text) {
        gchar* chars = gtk_editable_get_chars(editable, start, end);
        text->assign(chars ? chars : "");
        g_free(chars);
    }
    return true;
}

bool textViewSelection(GtkTextView* view, std::string* text) {
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(view);
    GtkTextIter start;
    GtkTextIter end;
    if (!buffer || !gtk_text_buffer_get_selection_bounds(buffer, &start, &end))
        return false;
    if (text) {
        gchar* chars = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
        text->assign(chars ? chars : "");
        g_free(chars);
    }
    return true;
}

bool labelSelection(GtkLabel* label, std::string* text) {
    gint start = 0;
    gint end = 0;
    if (!gtk_label_get_selectable(label) || !gtk_label_get_selection_bounds(label, &start, &end) ||
        start == end)
        return false;
    if (text) {
        // The bounds count characters, not bytes.
        gchar* chars = g_utf8_substring(gtk_label_get_text(label), start, end);
        text->assign(chars ? chars : "");
        g_free(chars);
    }
    return true;
}

// A secret is never handed over: GTK's own copy refuses an entry that hides its text, and a field
// whose input purpose is a password or PIN holds one even when it shows it.
bool holdsASecret(GtkWidget* widget) {
    if (GTK_IS_ENTRY(widget) && !gtk_entry_get_visibility(GTK_ENTRY(widget)))
        return true;
    if (!g_object_class_find_property(G_OBJECT_GET_CLASS(widget), "input-purpose"))
        return false;
    GtkInputPurpose purpose = GTK_INPUT_PURPOSE_FREE_FORM;
    g_object_get(widget, "input-purpose", &purpose, nullptr);
    return purpose == GTK_INPUT_PURPOSE_PASSWORD || purpose == GTK_INPUT_PURPOSE_PIN;
}

// With a null text, only tells whether the widget has a selection it can hand over.
bool selectionOf(GtkWidget* widget, std::string* text) {
    if (holdsASecret(widget))
        return false;
    if (GTK_IS_EDITABLE(widget))
        return editableSelection(GTK_EDITABLE(widget), text);
    if (GTK_IS_TEXT_VIEW(widget))
        return textViewSelection(GTK_TEXT_VIEW(widget), text);
    if (GTK_IS_LABEL(widget))
        return labelSelection(GTK_LABEL(widget), text);
    return false;
}

} // namespace

GtkWidget* validRequestorForStringSelection() {
    GtkWindow* window = activeTopLevelWindow();
    GtkWidget* focus = window ? gtk_window_get_focus(window) : nullptr;
    return focus && selectionOf(focus, nullptr) ? focus : nullptr;
}

bool writeSelectionToPasteboard(GtkWidget* requestor, std::string& privatePasteboard) {
    return requestor && selectionOf(requestor, &privatePasteboard);
}

} // namespace quillpick
