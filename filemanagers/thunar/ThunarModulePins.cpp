// ThunarModulePins.cpp - keeping the modules behind Thunar's extension providers loaded.
#include "ThunarModulePins.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace filemanagers::thunar {

namespace {

// One use of a type plug-in, given back when the owner goes.
class TypePluginUse {
  public:
    explicit TypePluginUse(GTypePlugin* plugin) : m_plugin(plugin) { g_type_plugin_use(m_plugin); }
    TypePluginUse(TypePluginUse&& other) noexcept : m_plugin(std::exchange(other.m_plugin, nullptr)) {}
    TypePluginUse& operator=(TypePluginUse&&) = delete;
    TypePluginUse(const TypePluginUse&) = delete;
    TypePluginUse& operator=(const TypePluginUse&) = delete;
    ~TypePluginUse() {
        if (m_plugin)
            g_type_plugin_unuse(m_plugin);
    }
    GTypePlugin* plugin() const { return m_plugin; }

  private:
    GTypePlugin* m_plugin;
};

std::vector<TypePluginUse>& keptUses() {
    static auto* uses = new std::vector<TypePluginUse>; // lives as long as the process: never given back
    return *uses;
}

} // namespace

std::size_t keepTypePluginsInUse(GList* objects) {
    std::vector<TypePluginUse>& kept = keptUses();
    std::size_t added = 0;
    for (GList* link = objects; link; link = link->next) {
        if (!G_IS_OBJECT(link->data))
            continue;
        GTypePlugin* plugin = g_type_get_plugin(G_OBJECT_TYPE(link->data));
        if (!plugin || std::any_of(kept.begin(), kept.end(),
                                   [plugin](const TypePluginUse& use) { return use.plugin() == plugin; }))
            continue;
        // The object's class holds a use of the plug-in already, so this one loads nothing.
        kept.emplace_back(plugin);
        ++added;
    }
    return added;
}

} // namespace filemanagers::thunar
