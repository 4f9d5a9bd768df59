// CajaExtension.cpp - the module Caja loads from its extensions folder: it follows each window's folder
// (as a location-widget provider, asked whenever a window shows a folder) and selection (as a menu
// provider, asked whenever the selection changes) and answers Keyvane's selection query for the front one.
#include "GObjectReading.h"
#include "SelectionAnswer.h"
#include "WindowShownItems.h"

extern "C" {
#include <libcaja-extension/caja-extension-types.h>
#include <libcaja-extension/caja-file-info.h>
#include <libcaja-extension/caja-location-widget-provider.h>
#include <libcaja-extension/caja-menu-provider.h>
}

namespace {

using namespace filemanagers;

GType providerType = 0;

GtkWidget* locationShown(CajaLocationWidgetProvider*, const char* uri, GtkWidget* window) {
    classic::rememberFolder(window, takeLocalPath(uri ? g_file_new_for_uri(uri) : nullptr));
    return nullptr;
}

GList* selectionChanged(CajaMenuProvider*, GtkWidget* window, GList* files) {
    std::vector<std::string> paths;
    for (GList* link = files; link; link = link->next)
        if (CAJA_IS_FILE_INFO(link->data))
            if (std::string path = takeLocalPath(caja_file_info_get_location(CAJA_FILE_INFO(link->data)));
                !path.empty())
                paths.push_back(std::move(path));
    classic::rememberSelection(window, std::move(paths));
    return nullptr;
}

GList* noBackgroundItems(CajaMenuProvider*, GtkWidget*, CajaFileInfo*) {
    return nullptr;
}

void registerProvider(GTypeModule* module) {
    static const GTypeInfo info = {sizeof(GObjectClass), nullptr, nullptr, nullptr, nullptr, nullptr,
                                   sizeof(GObject),      0,       nullptr, nullptr};
    providerType =
        g_type_module_register_type(module, G_TYPE_OBJECT, "KeyvaneCajaSelection", &info, GTypeFlags(0));
    static const GInterfaceInfo location = {
        [](gpointer iface, gpointer) {
            static_cast<CajaLocationWidgetProviderIface*>(iface)->get_widget = locationShown;
        },
        nullptr, nullptr};
    g_type_module_add_interface(module, providerType, CAJA_TYPE_LOCATION_WIDGET_PROVIDER, &location);
    static const GInterfaceInfo menu = {[](gpointer iface, gpointer) {
                                            auto* menus = static_cast<CajaMenuProviderIface*>(iface);
                                            menus->get_file_items = selectionChanged;
                                            menus->get_background_items = noBackgroundItems;
                                        },
                                        nullptr, nullptr};
    g_type_module_add_interface(module, providerType, CAJA_TYPE_MENU_PROVIDER, &menu);
}

} // namespace

extern "C" {

G_MODULE_EXPORT void caja_module_initialize(GTypeModule* module) {
    // The handler and the port live in this module and the platform library: never unload them.
    keepModuleLoaded(reinterpret_cast<const void*>(&caja_module_initialize));
    registerProvider(module);
    if (OSErr status = InstallSelectionAnswer(classic::frontWindowItems))
        g_warning("Keyvane: cannot answer selection queries (error %d)", status);
}

G_MODULE_EXPORT void caja_module_shutdown(void) {}

G_MODULE_EXPORT void caja_module_list_types(const GType** types, int* n_types) {
    *types = &providerType;
    *n_types = 1;
}

} // extern "C"
