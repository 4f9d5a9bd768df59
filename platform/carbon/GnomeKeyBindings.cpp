// GnomeKeyBindings.cpp - GNOME's window-manager, shell and media-key shortcuts, read through GSettings.
#include "carbon/DesktopKeyBindings.h"
#include "carbon/DesktopNames.h"

#include <gio/gio.h>

namespace carbon {

namespace {

// The schemas whose keys are all accelerators or lists of them.
constexpr const char* kAcceleratorSchemas[] = {
    "org.gnome.desktop.wm.keybindings",
    "org.gnome.mutter.keybindings",
    "org.gnome.shell.keybindings",
    "org.gnome.settings-daemon.plugins.media-keys",
};
constexpr const char* kMediaKeysSchema = "org.gnome.settings-daemon.plugins.media-keys";
constexpr const char* kCustomShortcutSchema =
    "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";

void addAccelerator(const char* accelerator, std::vector<DesktopKeyBinding>& bindings) {
    if (auto binding = parseGtkAccelerator(accelerator))
        bindings.push_back(*binding);
}

// Every string or string-list value of the settings that parses as an accelerator; other keys (flags,
// paths, numbers) are passed over.
void addAcceleratorsOfKey(GSettings* settings, const char* key, std::vector<DesktopKeyBinding>& bindings) {
    GVariant* value = g_settings_get_value(settings, key);
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
        addAccelerator(g_variant_get_string(value, nullptr), bindings);
    } else if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING_ARRAY)) {
        const gchar** strings = g_variant_get_strv(value, nullptr);
        for (size_t i = 0; strings && strings[i]; ++i)
            addAccelerator(strings[i], bindings);
        g_free(strings);
    }
    g_variant_unref(value);
}

GSettingsSchema* installedSchema(const char* id) {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    return source ? g_settings_schema_source_lookup(source, id, TRUE) : nullptr;
}

void addSchema(const char* id, std::vector<DesktopKeyBinding>& bindings) {
    GSettingsSchema* schema = installedSchema(id);
    if (!schema)
        return;
    // A relocatable schema has no path of its own, and settings without one cannot be made.
    if (!g_settings_schema_get_path(schema)) {
        g_settings_schema_unref(schema);
        return;
    }
    GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
    gchar** keys = g_settings_schema_list_keys(schema);
    for (size_t i = 0; keys && keys[i]; ++i)
        addAcceleratorsOfKey(settings, keys[i], bindings);
    g_strfreev(keys);
    g_object_unref(settings);
    g_settings_schema_unref(schema);
}

// The user's own shortcuts: one relocatable settings object per path listed in "custom-keybindings".
void addCustomShortcuts(std::vector<DesktopKeyBinding>& bindings) {
    GSettingsSchema* mediaKeys = installedSchema(kMediaKeysSchema);
    GSettingsSchema* custom = installedSchema(kCustomShortcutSchema);
    if (mediaKeys && custom && g_settings_schema_get_path(mediaKeys) &&
        g_settings_schema_has_key(mediaKeys, "custom-keybindings") &&
        g_settings_schema_has_key(custom, "binding")) {
        GSettings* settings = g_settings_new_full(mediaKeys, nullptr, nullptr);
        gchar** paths = g_settings_get_strv(settings, "custom-keybindings");
        for (size_t i = 0; paths && paths[i]; ++i) {
            // A relocatable schema takes only paths that start and end with a slash.
            if (!g_str_has_prefix(paths[i], "/") || !g_str_has_suffix(paths[i], "/"))
                continue;
            GSettings* shortcut = g_settings_new_full(custom, nullptr, paths[i]);
            addAcceleratorsOfKey(shortcut, "binding", bindings);
            g_object_unref(shortcut);
        }
        g_strfreev(paths);
        g_object_unref(settings);
    }
    if (mediaKeys)
        g_settings_schema_unref(mediaKeys);
    if (custom)
        g_settings_schema_unref(custom);
}

} // namespace

std::vector<DesktopKeyBinding> readGnomeKeyBindings() {
    std::vector<DesktopKeyBinding> bindings;
    if (!currentDesktopNames("GNOME"))
        return bindings;
    for (const char* id : kAcceleratorSchemas)
        addSchema(id, bindings);
    addCustomShortcuts(bindings);
    return bindings;
}

} // namespace carbon
