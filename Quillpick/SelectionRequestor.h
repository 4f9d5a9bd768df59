// SelectionRequestor.h - finds the widget that can hand over the host application's selected text.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace quillpick {

// The focused widget of the active top-level window (GTK's, or while another client grabs the keyboard, the
// one the window manager calls active), when it is one that can supply its selection as
// a string (an editable, a text view, a selectable label) and has a non-empty selection; else nullptr.
// A password or PIN field never counts, whatever it selects.
GtkWidget* validRequestorForStringSelection();

// Writes the requestor's selection, as UTF-8, into a pasteboard private to this request. Returns
// whether anything was written.
bool writeSelectionToPasteboard(GtkWidget* requestor, std::string& privatePasteboard);

} // namespace quillpick
