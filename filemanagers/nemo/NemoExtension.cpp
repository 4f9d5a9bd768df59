// NemoExtension.cpp - the module Nemo loads from its extensions folder: it follows each window's folder
// (as a location-widget provider, asked whenever a window shows a folder) and answers Keyvane's
// selection query for the front window, reading the selection from the window's view.
#include "GObjectReading.h"
#include "NemoShownItems.h"
#include "SelectionAnswer.h"

extern "C" {
#include <libnemo-extension/nemo-extension-types.h>
#include <libnemo-extension/nemo-location-widget-provider.h>
}

namespace {

using namespace filemanagers;

GType providerType = 0;

GtkWidget* locationShown(NemoLocationWidgetProvider*, const char* uri, GtkWidget* window) {
    nemo::rememberFolder(window, takeLocalPath(uri ? g_file_new_for_uri(uri) : nullptr));
    return nullptr;
}

void registerProvider(GTypeModule* module) {
    static const GTypeInfo info = {sizeof(GObjectClass), nullptr, nullptr, nullptr, nullptr, nullptr,
                                   sizeof(GObject),      0,       nullptr, nullptr};
    providerType =
        g_type_module_register_type(module, G_TYPE_OBJECT, "KeyvaneNemoLocation", &info, GTypeFlags(0));
    static const GInterfaceInfo location = {
        [](gpointer iface, gpointer) {
            static_cast<NemoLocationWidgetProviderIface*>(iface)->get_widget = locationShown;
        },
        nullptr, nullptr};
    g_type_module_add_interface(module, providerType, NEMO_TYPE_LOCATION_WIDGET_PROVIDER, &location);
}

} // namespace

extern "C" {

G_MODULE_EXPORT void nemo_module_initialize(GTypeModule* module) {
    // The handler and the port live in this module and the platform library: never unload them.
    keepModuleLoaded(reinterpret_cast<const void*>(&nemo_module_initialize));
    registerProvider(module);
    if (OSErr status = InstallSelectionAnswer(nemo::frontWindowItems))
        g_warning("Keyvane: cannot answer selection queries (error %d)", status);
}

G_MODULE_EXPORT void nemo_module_shutdown(void) {}

G_MODULE_EXPORT void nemo_module_list_types(const GType** types, int* n_types) {
    *types = &providerType;
    *n_types = 1;
}

} // extern "C"
