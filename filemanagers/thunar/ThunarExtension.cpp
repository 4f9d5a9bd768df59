// ThunarExtension.cpp - the module Thunar loads from its extensions folder: it answers Keyvane's
// selection query for Thunar's front window.
#include "GObjectReading.h"
#include "SelectionAnswer.h"
#include "ThunarShownItems.h"

// Some of thunarx's declarations lack C linkage of their own.
extern "C" {
#include <thunarx/thunarx.h>
}

extern "C" {

G_MODULE_EXPORT void thunar_extension_initialize(ThunarxProviderPlugin* plugin);
G_MODULE_EXPORT void thunar_extension_shutdown(void);
G_MODULE_EXPORT void thunar_extension_list_types(const GType** types, gint* n_types);

void thunar_extension_initialize(ThunarxProviderPlugin* plugin) {
    if (const gchar* mismatch =
            thunarx_check_version(THUNARX_MAJOR_VERSION, THUNARX_MINOR_VERSION, THUNARX_MICRO_VERSION)) {
        g_warning("Keyvane: extension not for this Thunar: %s", mismatch);
        return;
    }
    // The handler and the port live in this module and the platform library: never unload them.
    thunarx_provider_plugin_set_resident(plugin, TRUE);
    filemanagers::keepModuleLoaded(reinterpret_cast<const void*>(&thunar_extension_initialize));
    if (OSErr status = filemanagers::InstallSelectionAnswer(filemanagers::thunar::frontWindowItems))
        g_warning("Keyvane: cannot answer selection queries (error %d)", status);
}

void thunar_extension_shutdown(void) {}

void thunar_extension_list_types(const GType** types, gint* n_types) {
    *types = nullptr;
    *n_types = 0;
}

} // extern "C"
