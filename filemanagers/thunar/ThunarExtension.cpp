// ThunarExtension.cpp - the module Thunar loads from its extensions folder: it answers Keyvane's
// selection query for Thunar's front window.
#include "GObjectReading.h"
#include "SelectionAnswer.h"
#include "ThunarModulePins.h"
#include "ThunarShownItems.h"

#include <memory>

// Some of thunarx's declarations lack C linkage of their own.
extern "C" {
#include <thunarx/thunarx.h>
}

namespace {

struct UnrefObject {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using FactoryRef = std::unique_ptr<ThunarxProviderFactory, UnrefObject>;

struct FreeObjectList {
    void operator()(GList* objects) const { g_list_free_full(objects, g_object_unref); }
};
using ObjectList = std::unique_ptr<GList, FreeObjectList>;

// Thunar's provider factory loads every extension module that is not resident while it lists providers
// and gives it up right after; a module stays loaded only while something holds a use of it, such as the
// class of a provider made from it. On every key event Thunar lists a kind of provider that its own
// modules (the properties page's and the bulk renamer's) do not give, so those are opened, relocated and
// closed each time a key goes down or up, and a request to us waits behind that. Every kind is listed
// here, and a use of each provider's module is held for the life of the process: they are loaded once.
gboolean keepExtensionModulesLoaded(gpointer) {
    FactoryRef factory(thunarx_provider_factory_get_default());
    ObjectList providers(thunarx_provider_factory_list_providers(factory.get(), G_TYPE_OBJECT));
    std::size_t kept = filemanagers::thunar::keepTypePluginsInUse(providers.get());
    g_debug("Keyvane: keeping %zu extension modules loaded", kept);
    return G_SOURCE_REMOVE;
}

} // namespace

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
    // Not from here: the factory is listing its providers when it initialises us.
    g_idle_add(keepExtensionModulesLoaded, nullptr);
}

void thunar_extension_shutdown(void) {}

void thunar_extension_list_types(const GType** types, gint* n_types) {
    *types = nullptr;
    *n_types = 0;
}

} // extern "C"
