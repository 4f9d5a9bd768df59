// NautilusExtension.cpp - the module Nautilus 43 loads from its extensions folder: it answers Keyvane's
// selection query for Nautilus's front window. It registers no types of its own: it only answers.
#include "GObjectReading.h"
#include "NautilusShownItems.h"
#include "SelectionAnswer.h"

// The header declares the entry points without C linkage of their own.
extern "C" {
#include <nautilus-extension.h>
}

extern "C" {

G_MODULE_EXPORT void nautilus_module_initialize(GTypeModule*) {
    // Nautilus unloads a module without types once it is initialized; the handler must stay.
    filemanagers::keepModuleLoaded(reinterpret_cast<const void*>(&nautilus_module_initialize));
    if (OSErr status = filemanagers::InstallSelectionAnswer(filemanagers::nautilus::frontWindowItems))
        g_warning("Keyvane: cannot answer selection queries (error %d)", status);
}

G_MODULE_EXPORT void nautilus_module_shutdown(void) {}

G_MODULE_EXPORT void nautilus_module_list_types(const GType** types, int* n_types) {
    *types = nullptr;
    *n_types = 0;
}

} // extern "C"
