// GtkModuleEntry.cpp - the entry point GTK calls when it loads the helper into an application (GTK_MODULES).
#include "TextSelectionBackDoor.h"

#include <gtk/gtk.h>

namespace {

// The one instance, kept for the life of the host application.
quillpick::TextSelectionBackDoor* sBackDoor = nullptr;

// Runs from the host's main loop, once GTK is initialised and the application exists.
gboolean makeBackDoor(gpointer) {
    try {
        if (!sBackDoor)
            sBackDoor = quillpick::TextSelectionBackDoor::create();
    } catch (...) {
        // Nothing may unwind into the host's main loop.
    }
    return G_SOURCE_REMOVE;
}

} // namespace

extern "C" __attribute__((visibility("default"))) void gtk_module_init(gint*, gchar***) {
    g_idle_add(makeBackDoor, nullptr);
}
